/*
 * Wraps a datagram listener bound to one port and routes outgoing datagrams. Start binds with
 * broadcast enabled and records the bound port. Broadcast takes a numeric address and Send a
 * resolvable host, and both go through SendTo. SendTo uses the listener's socket when it gets one,
 * otherwise it opens a socket of the server's IP version for that one datagram.
 */
#include "tether/platform/udp_server.h"

#include "tether/platform/detail/datagram_listener.h"
#include "tether/platform/socket_error.h"

namespace tether {

struct TUDPServer::TImpl {
  explicit TImpl(TIPVersion AVersion) : Version(AVersion), Listener(AVersion) {}

  void SendTo(const std::vector<uint8_t>& AData, const asio::ip::udp::endpoint& ATarget);

  const TIPVersion Version;
  int Port = 0;
  detail::TDatagramListener Listener;
};

void TUDPServer::TImpl::SendTo(const std::vector<uint8_t>& AData, const asio::ip::udp::endpoint& ATarget) {
  const auto send = [&](asio::ip::udp::socket& ASocket) { detail::SendDatagram(ASocket, AData, ATarget); };
  // A true result means the datagram went out through the listener's socket. Otherwise a socket is
  // made for this send alone and closed when SendTo returns.
  if (Listener.WithSocket(send)) return;
  asio::io_context context;
  asio::ip::udp::socket socket(context);
  asio::error_code error;
  socket.open(detail::UdpProtocol(Version), error);
  if (error) detail::RaiseSocketError("Could not open a UDP socket", error);
  // Enabled here too, so a broadcast behaves the same whether or not the server is active.
  socket.set_option(asio::socket_base::broadcast(true), error);
  send(socket);
}

TUDPServer::TUDPServer(TIPVersion AIPVersion) : FImpl(std::make_unique<TImpl>(AIPVersion)) {}

TUDPServer::~TUDPServer() = default;

TIPVersion TUDPServer::IPVersion() const { return FImpl->Version; }
int TUDPServer::Port() const { return FImpl->Port; }
void TUDPServer::SetPort(int AValue) { FImpl->Port = AValue; }
bool TUDPServer::Active() const { return FImpl->Listener.Active(); }

void TUDPServer::Start() {
  if (Active()) return;
  const auto enableBroadcast = [](asio::ip::udp::socket& ASocket) {
    asio::error_code ignored;  // IPv6 has no broadcast; the option does no harm there
    ASocket.set_option(asio::socket_base::broadcast(true), ignored);
  };
  FImpl->Listener.Start(FImpl->Port, enableBroadcast, OnRead);
  // Reading the bound port back turns a requested port 0 into the port the system chose.
  FImpl->Port = FImpl->Listener.BoundPort();
}

void TUDPServer::Stop() { FImpl->Listener.Stop(); }

void TUDPServer::Broadcast(const std::vector<uint8_t>& AData, int APort, const std::string& AAddress) {
  asio::error_code error;
  // Parsed, never resolved, so AAddress must be a numeric address.
  const asio::ip::address address = asio::ip::make_address(AAddress, error);
  if (error) detail::RaiseSocketError("Invalid broadcast address \"" + AAddress + "\"", error);
  FImpl->SendTo(AData, {address, detail::CheckedPort(APort)});
}

void TUDPServer::Send(const std::string& AHost, int APort, const std::vector<uint8_t>& AData) {
  // Resolution uses the server's own IP version.
  FImpl->SendTo(AData, detail::ResolveDatagramTarget(FImpl->Version, AHost, APort));
}

}  // namespace tether
