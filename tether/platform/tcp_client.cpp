/*
 * Connects a TCP socket to a host and port within a time limit. It drives a private asio
 * io_context by hand, with no background thread. Resolve turns the host into endpoints: a literal
 * address is used directly and a name goes through the resolver. Connect starts an asynchronous
 * connect over those endpoints and runs the context for at most ConnectTimeoutMs. On a time-out or
 * error it closes the socket and raises. On success it attaches the socket to the TConnectionIO
 * held in TImpl, which the client keeps for its whole life.
 */
#include "tether/platform/tcp_client.h"

#include <chrono>
#include <vector>

#include "tether/platform/connection_io.h"
#include "tether/platform/detail/connection_io_impl.h"
#include "tether/platform/socket_error.h"

namespace tether {

struct TTCPClient::TImpl {
  explicit TImpl(TIPVersion AVersion)
      : Version(AVersion), IO(std::make_unique<TConnectionIO::TImpl>(Context)) {}

  std::vector<asio::ip::tcp::endpoint> Resolve();

  TIPVersion Version;
  std::string Host;
  int Port = 0;
  int ConnectTimeoutMs = DefaultConnectTimeoutMs;
  asio::io_context Context;  // declared before IO: the socket must go first
  TConnectionIO IO;
};

std::vector<asio::ip::tcp::endpoint> TTCPClient::TImpl::Resolve() {
  const uint16_t port = detail::CheckedPort(Port);
  asio::error_code error;
  // An address is used as it is: only names go to the resolver.
  const asio::ip::address literal = asio::ip::make_address(Host, error);
  if (!error) {
    if (literal.is_v6() != (Version == TIPVersion::IP_IPv6)) {
      detail::RaiseSocketError("Could not connect to " + Host, asio::error::address_family_not_supported);
    }
    return {asio::ip::tcp::endpoint(literal, port)};
  }
  asio::ip::tcp::resolver resolver(Context);
  error.clear();
  auto found = resolver.resolve(detail::TcpProtocol(Version), Host, std::to_string(port),
                                asio::ip::tcp::resolver::numeric_service, error);
  // An empty result without an error still counts as a failure, so the caller never receives an
  // empty endpoint list.
  if (!error && found.empty()) error = asio::error::host_not_found;
  if (error) detail::RaiseSocketError("Could not resolve \"" + Host + "\"", error);
  std::vector<asio::ip::tcp::endpoint> endpoints;
  for (const auto& entry : found) endpoints.push_back(entry.endpoint());
  return endpoints;
}

TTCPClient::TTCPClient(TIPVersion AIPVersion) : FImpl(std::make_unique<TImpl>(AIPVersion)) {}

TTCPClient::~TTCPClient() = default;

TIPVersion TTCPClient::IPVersion() const { return FImpl->Version; }
const std::string& TTCPClient::Host() const { return FImpl->Host; }
void TTCPClient::SetHost(const std::string& AValue) { FImpl->Host = AValue; }
int TTCPClient::Port() const { return FImpl->Port; }
void TTCPClient::SetPort(int AValue) { FImpl->Port = AValue; }
int TTCPClient::ConnectTimeoutMs() const { return FImpl->ConnectTimeoutMs; }
void TTCPClient::SetConnectTimeoutMs(int AValue) { FImpl->ConnectTimeoutMs = AValue; }

void TTCPClient::Connect() {
  Disconnect();
  const auto endpoints = FImpl->Resolve();
  TConnectionIO::TImpl& io = FImpl->IO.Impl();
  // would_block stands for "no handler has run yet"; the handler overwrites it with the connect's
  // outcome.
  asio::error_code result = asio::error::would_block;
  asio::async_connect(io.Socket, endpoints,
                      [&result](const asio::error_code& AError, const asio::ip::tcp::endpoint&) { result = AError; });
  // restart clears the stopped state a previous run left behind; without it run_for would return
  // at once.
  FImpl->Context.restart();
  FImpl->Context.run_for(std::chrono::milliseconds(FImpl->ConnectTimeoutMs));
  if (result == asio::error::would_block) {
    // Still connecting: closing the socket ends the attempt; run its handler out.
    io.CloseSocket();
    FImpl->Context.restart();
    // The handler holds a reference to the local result, so it must have run before Connect
    // returns or raises.
    FImpl->Context.run();
    detail::RaiseSocketError("Could not connect to " + FImpl->Host, asio::error::timed_out);
  }
  // Any other outcome is a failure, such as a refused connection on every endpoint.
  if (result) {
    io.CloseSocket();
    detail::RaiseSocketError("Could not connect to " + FImpl->Host, result);
  }
  // Reached only with a connected socket, which the shared TConnectionIO now serves.
  io.Attach();
}

bool TTCPClient::Connected() { return FImpl->IO.Connected(); }

void TTCPClient::Disconnect() { FImpl->IO.Impl().CloseSocket(); }

TConnectionIO& TTCPClient::IOHandler() { return FImpl->IO; }

}  // namespace tether
