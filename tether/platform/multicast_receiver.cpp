/*
 * Keeps the receiver's settings beside a datagram listener. SetGroup only checks and stores the
 * text. Start converts the stored text again, starts the listener on the stored port with a
 * callback that joins the group on the listener's socket, then records the port actually bound.
 */
#include "tether/platform/multicast_receiver.h"

#include "tether/platform/detail/datagram_listener.h"
#include "tether/platform/socket_error.h"

namespace tether {

struct TMulticastReceiver::TImpl {
  explicit TImpl(TIPVersion AVersion) : Version(AVersion), Listener(AVersion) {}

  const TIPVersion Version;
  std::string Group;
  int Port = 0;
  detail::TDatagramListener Listener;
};

TMulticastReceiver::TMulticastReceiver(TIPVersion AIPVersion) : FImpl(std::make_unique<TImpl>(AIPVersion)) {}

TMulticastReceiver::~TMulticastReceiver() = default;

TIPVersion TMulticastReceiver::IPVersion() const { return FImpl->Version; }
const std::string& TMulticastReceiver::Group() const { return FImpl->Group; }

void TMulticastReceiver::SetGroup(const std::string& AValue) {
  // Called only so that an invalid address raises here; the result is dropped.
  detail::MulticastGroupAddress(FImpl->Version, AValue);
  FImpl->Group = AValue;
}

int TMulticastReceiver::DefaultPort() const { return FImpl->Port; }
void TMulticastReceiver::SetDefaultPort(int AValue) { FImpl->Port = AValue; }
bool TMulticastReceiver::Active() const { return FImpl->Listener.Active(); }

void TMulticastReceiver::Start() {
  // A second Start while active keeps the running listener and ignores setting changes.
  if (Active()) return;
  const asio::ip::address group = detail::MulticastGroupAddress(FImpl->Version, FImpl->Group);
  const TIPVersion version = FImpl->Version;
  const auto join = [&group, version](asio::ip::udp::socket& ASocket) {
    asio::error_code error;
    if (group.is_v6()) {
      ASocket.set_option(asio::ip::multicast::join_group(group.to_v6(), detail::MulticastInterfaceV6()), error);
    } else {
      ASocket.set_option(asio::ip::multicast::join_group(group), error);
    }
    if (error) detail::RaiseSocketError("Could not join multicast group " + group.to_string(), error);
    // This option's failure is ignored, unlike a failed join.
    asio::error_code ignored;  // older kernels lack the option for IPv6
    ASocket.set_option(detail::TMulticastAllOff(version), ignored);
  };
  FImpl->Listener.Start(FImpl->Port, join, OnMulticast);
  // With port 0 the system picks one; storing it makes a later Start ask for that same port.
  FImpl->Port = FImpl->Listener.BoundPort();
}

void TMulticastReceiver::Stop() { FImpl->Listener.Stop(); }

}  // namespace tether
