/*
 * Sends datagrams over one UDP socket that is opened on demand and configured for multicast. A
 * mutex serialises every use of the group and socket, while port and active flag are atomics read
 * without it. SetGroup closes the socket when the group changes, Start opens it, and Send reopens
 * it whenever it is closed, whatever the active flag says.
 */
#include "tether/platform/multicast_sender.h"

#include <atomic>
#include <mutex>

#include "tether/platform/detail/socket_support.h"
#include "tether/platform/socket_error.h"

namespace tether {

struct TMulticastSender::TImpl {
  explicit TImpl(TIPVersion AVersion) : Version(AVersion), Socket(Context) {}

  // REQUIRES: Lock held.
  void OpenSocket();

  const TIPVersion Version;
  std::atomic<int> Port{0};
  std::atomic<bool> Active{false};
  asio::io_context Context;

  mutable std::mutex Lock;  // guards Group, GroupAddress and Socket
  std::string Group;
  asio::ip::address GroupAddress;
  asio::ip::udp::socket Socket;
};

void TMulticastSender::TImpl::OpenSocket() {
  // An open socket is already configured, because a failed configuration closes it below.
  if (Socket.is_open()) return;
  asio::error_code error;
  Socket.open(detail::UdpProtocol(Version), error);
  if (error) detail::RaiseSocketError("Could not open a multicast socket", error);
  if (Version == TIPVersion::IP_IPv6) {
    Socket.set_option(asio::ip::v6_only(true), error);
    const unsigned int interface = detail::MulticastInterfaceV6();
    // With interface 0 the option is left unset and the system's default applies.
    if (!error && interface != 0) Socket.set_option(asio::ip::multicast::outbound_interface(interface), error);
  }
  // Each step runs only while every earlier one succeeded, so error holds the first failure.
  if (!error) Socket.set_option(asio::ip::multicast::hops(1), error);
  if (!error) Socket.set_option(asio::ip::multicast::enable_loopback(true), error);
  if (!error) Socket.non_blocking(true, error);
  // Closing on failure keeps the check at the top from reusing a half-configured socket.
  if (error) {
    asio::error_code ignored;
    Socket.close(ignored);
    detail::RaiseSocketError("Could not configure a multicast socket", error);
  }
}

TMulticastSender::TMulticastSender(TIPVersion AIPVersion) : FImpl(std::make_unique<TImpl>(AIPVersion)) {}

TMulticastSender::~TMulticastSender() = default;

TIPVersion TMulticastSender::IPVersion() const { return FImpl->Version; }

std::string TMulticastSender::Group() const {
  std::lock_guard<std::mutex> guard(FImpl->Lock);
  return FImpl->Group;
}

void TMulticastSender::SetGroup(const std::string& AValue) {
  // Validated before the lock is taken, so an invalid group raises and leaves the state untouched.
  const asio::ip::address address = detail::MulticastGroupAddress(FImpl->Version, AValue);
  std::lock_guard<std::mutex> guard(FImpl->Lock);
  // Setting the same group again keeps the open socket.
  if (FImpl->Group == AValue) return;
  FImpl->Group = AValue;
  FImpl->GroupAddress = address;
  asio::error_code ignored;
  FImpl->Socket.close(ignored);
}

int TMulticastSender::Port() const { return FImpl->Port; }
void TMulticastSender::SetPort(int AValue) { FImpl->Port = AValue; }
bool TMulticastSender::Active() const { return FImpl->Active; }

void TMulticastSender::Start() {
  std::lock_guard<std::mutex> guard(FImpl->Lock);
  FImpl->OpenSocket();
  FImpl->Active = true;
}

void TMulticastSender::Stop() {
  std::lock_guard<std::mutex> guard(FImpl->Lock);
  asio::error_code ignored;
  FImpl->Socket.close(ignored);
  FImpl->Active = false;
}

void TMulticastSender::Send(const std::vector<uint8_t>& AData, int APort) {
  // The port is checked before the lock, so a bad port fails without touching the socket.
  const uint16_t port = detail::CheckedPort(APort);
  std::lock_guard<std::mutex> guard(FImpl->Lock);
  if (FImpl->Group.empty()) throw ESocketError("No multicast group to send to");
  FImpl->OpenSocket();
  detail::SendDatagram(FImpl->Socket, AData, {FImpl->GroupAddress, port});
}

}  // namespace tether
