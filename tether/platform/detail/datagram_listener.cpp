#include "tether/platform/detail/datagram_listener.h"

#include "tether/platform/main_thread.h"
#include "tether/platform/socket_error.h"

namespace tether::detail {
namespace {

// Datagrams taken per wake-up before the listener looks at its stop signal
// again, so that a flood cannot hold off a stop.
constexpr int ReceiveBurst = 64;

}  // namespace

TDatagramListener::TDatagramListener(TIPVersion AVersion) : FVersion(AVersion), FSocket(FContext) {}

TDatagramListener::~TDatagramListener() { Stop(); }

void TDatagramListener::Start(int APort, const std::function<void(asio::ip::udp::socket&)>& AConfigure,
                              TDatagramEvent AEvent) {
  if (FActive) return;
  const asio::ip::udp::endpoint endpoint(AnyAddress(FVersion), CheckedPort(APort));
  std::lock_guard<std::mutex> guard(FSocketLock);
  asio::error_code error;
  FSocket.open(UdpProtocol(FVersion), error);
  if (error) RaiseSocketError("Could not open a UDP socket", error);
  try {
    if (FVersion == TIPVersion::IP_IPv6) FSocket.set_option(asio::ip::v6_only(true), error);
    // No address reuse: the owners find a free port by a failing bind.
    FSocket.bind(endpoint, error);
    if (error) RaiseSocketError("Could not bind UDP port " + std::to_string(APort), error);
    FSocket.non_blocking(true, error);
    if (error) RaiseSocketError("Could not configure a UDP socket", error);
    if (AConfigure) AConfigure(FSocket);
    FBoundPort = FSocket.local_endpoint(error).port();
  } catch (...) {
    asio::error_code ignored;
    FSocket.close(ignored);
    throw;
  }
  FEvent = std::move(AEvent);
  FListenerFinished = false;
  FListener = std::thread([this] { Listen(); });
  FActive = true;
}

void TDatagramListener::Stop() {
  if (!FActive) return;
  FWakeup.Signal();
  JoinServing(FListener, FListenerFinished);
  FWakeup.Reset();
  std::lock_guard<std::mutex> guard(FSocketLock);
  asio::error_code ignored;
  FSocket.close(ignored);
  FActive = false;
}

bool TDatagramListener::WithSocket(const std::function<void(asio::ip::udp::socket&)>& AUse) {
  std::lock_guard<std::mutex> guard(FSocketLock);
  if (!FSocket.is_open()) return false;
  AUse(FSocket);
  return true;
}

void TDatagramListener::Listen() {
  // One byte more than the largest datagram shows a datagram that was cut.
  std::vector<uint8_t> buffer(MaxDatagramSize + 1);
  try {
    while (WaitReadable(FSocket.native_handle(), -1, &FWakeup) != TReadiness::Woken) ReceiveWaiting(buffer);
  } catch (...) {
    // A failing poll leaves nothing to listen with; Stop still cleans up.
  }
  FListenerFinished = true;
  WakeMainThread();
}

void TDatagramListener::ReceiveWaiting(std::vector<uint8_t>& ABuffer) {
  for (int i = 0; i < ReceiveBurst; ++i) {
    asio::ip::udp::endpoint sender;
    asio::error_code error;
    const std::size_t size = FSocket.receive_from(asio::buffer(ABuffer), sender, 0, error);
    // would_block ends the burst; so does a failure the socket reports, which
    // reading has now cleared.
    if (error) return;
    if (size > MaxDatagramSize || !FEvent) continue;
    try {
      FEvent(std::vector<uint8_t>(ABuffer.begin(), ABuffer.begin() + static_cast<std::ptrdiff_t>(size)),
             AddressText(sender.address()), sender.port());
    } catch (...) {
      // The owner's failure concerns this datagram only.
    }
  }
}

}  // namespace tether::detail
