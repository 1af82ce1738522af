/*
 * Runs a TCP server as one listener thread plus one thread per accepted connection. Start opens a
 * non-blocking acceptor and launches Listen, which calls AcceptOne on each readiness until Stop's
 * wakeup arrives. AcceptOne attaches the socket, reaps ended connections, applies MaxConnections
 * and starts Serve on a new thread. Serve raises OnConnect, loops in ServeExecutes and then raises
 * OnDisconnect. The Connections list is shared by the listener and Stop and guarded by Lock. Stop
 * joins the listener before shutting down and joining the connections.
 */
#include "tether/platform/tcp_server.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "tether/platform/connection_io.h"
#include "tether/platform/detail/connection_io_impl.h"
#include "tether/platform/main_thread.h"
#include "tether/platform/socket_error.h"

namespace tether {
namespace {

using detail::TReadiness;

// After an accept failure other than a vanished peer (say, no descriptors
// left), the listener pauses this long instead of spinning on it.
constexpr int AcceptRetryMs = 100;

// Heap-allocated, so its address stays fixed for the serving thread. Finished is set by that
// thread as its last step and read by Reap.
struct TConnection {
  std::unique_ptr<TConnectionContext> Context;
  std::thread Thread;
  std::atomic<bool> Finished{false};
};

// True when the event ran without raising.
bool Raise(const TTCPServerEvent& AEvent, TConnectionContext& AContext) {
  // A missing event counts as success, so a server without OnConnect still serves.
  if (!AEvent) return true;
  try {
    AEvent(AContext);
    return true;
  } catch (...) {
    // Any exception stops here; a false result ends the connection, not the thread or the program.
    return false;
  }
}

}  // namespace

TConnectionContext::TConnectionContext(std::string APeerIP, int APeerPort, std::unique_ptr<TConnectionIO> AIO)
    : FPeerIP(std::move(APeerIP)), FPeerPort(APeerPort), FIO(std::move(AIO)) {}

TConnectionContext::~TConnectionContext() = default;

struct TTCPServer::TImpl {
  TImpl(TTCPServer& AOwner, TIPVersion AVersion) : Owner(AOwner), Version(AVersion), Acceptor(Context) {}

  void Open();
  void Listen();
  void AcceptOne();
  void Serve(TConnection& AConnection);
  void ServeExecutes(TConnectionContext& AContext);
  // Joins the threads of connections that have ended.
  void Reap();
  std::size_t LiveConnections();

  TTCPServer& Owner;  // its events are read by the connection threads
  const TIPVersion Version;
  int Port = 0;
  int MaxConnections = DefaultMaxConnections;
  int IdleTimeoutMs = DefaultIdleTimeoutMs;
  asio::io_context Context;
  asio::ip::tcp::acceptor Acceptor;
  detail::TWakeup Wakeup;  // signalled by Stop
  std::thread Listener;
  std::atomic<bool> ListenerFinished{false};
  std::atomic<bool> Active{false};
  std::atomic<bool> Stopping{false};

  std::mutex Lock;  // guards Connections
  std::list<std::unique_ptr<TConnection>> Connections;
};

void TTCPServer::TImpl::Open() {
  const asio::ip::tcp::endpoint endpoint(detail::AnyAddress(Version), detail::CheckedPort(Port));
  asio::error_code error;
  Acceptor.open(detail::TcpProtocol(Version), error);
  if (error) detail::RaiseSocketError("Could not open a TCP socket", error);
  // The IPv4 server of the same port is a separate listener.
  if (Version == TIPVersion::IP_IPv6) Acceptor.set_option(asio::ip::v6_only(true), error);
  // A restarted server must not wait for old connections to time out. Linux
  // still refuses a second listener on the port (bind or listen fails).
  Acceptor.set_option(asio::socket_base::reuse_address(true), error);
  const std::string where = "Could not bind TCP port " + std::to_string(Port);
  Acceptor.bind(endpoint, error);
  if (!error) Acceptor.listen(asio::socket_base::max_listen_connections, error);
  // Non-blocking, so an accept after a readiness that has since vanished returns would_block
  // instead of stalling the listener.
  if (!error) Acceptor.non_blocking(true, error);
  if (error) {
    asio::error_code ignored;
    Acceptor.close(ignored);
    detail::RaiseSocketError(where, error);
  }
  // Reading the bound port back makes a requested port 0 show as the port the system chose.
  Port = Acceptor.local_endpoint(error).port();
}

void TTCPServer::TImpl::Listen() {
  // Each readiness of the acceptor accepts one connection; the loop ends only when the wait
  // reports the wakeup.
  try {
    while (detail::WaitReadable(Acceptor.native_handle(), -1, &Wakeup) != TReadiness::Woken) AcceptOne();
  } catch (...) {
    // A failing poll leaves nothing to listen with; Stop still cleans up.
  }
  ListenerFinished = true;
  WakeMainThread();
}

void TTCPServer::TImpl::AcceptOne() {
  auto io = std::make_unique<TConnectionIO::TImpl>(Context);
  asio::ip::tcp::endpoint peer;
  asio::error_code error;
  Acceptor.accept(io->Socket, peer, error);
  if (error == asio::error::would_block || error == asio::error::try_again ||
      error == asio::error::connection_aborted) {
    return;
  }
  if (error) {
    // Waiting on the wakeup descriptor makes the pause one that Stop can cut short.
    detail::WaitReadable(Wakeup.Fd(), AcceptRetryMs);
    return;
  }
  io->Attach();
  // Reaping first keeps ended connections from counting against the limit: with a limit of 64, 64
  // listed and two of them finished, the new connection is served.
  Reap();
  if (LiveConnections() >= static_cast<std::size_t>(MaxConnections)) {
    io->CloseSocket();
    return;
  }
  auto connection = std::make_unique<TConnection>();
  connection->Context = std::make_unique<TConnectionContext>(detail::AddressText(peer.address()), peer.port(),
                                                             std::make_unique<TConnectionIO>(std::move(io)));
  // The thread captures the TConnection itself, not the unique_ptr, which is moved into the list
  // only afterwards.
  TConnection& started = *connection;
  try {
    connection->Thread = std::thread([this, &started] { Serve(started); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the connection closes with its context
  }
  std::lock_guard<std::mutex> guard(Lock);
  Connections.push_back(std::move(connection));
}

void TTCPServer::TImpl::Serve(TConnection& AConnection) {
  TConnectionContext& context = *AConnection.Context;
  // OnExecute runs only after OnConnect succeeded; OnDisconnect runs in either case.
  if (Raise(Owner.OnConnect, context)) ServeExecutes(context);
  Raise(Owner.OnDisconnect, context);
  // The socket is closed before Finished is set, so it is already shut when Reap or Stop joins the
  // thread.
  context.IO().Impl().CloseSocket();
  AConnection.Finished = true;
  WakeMainThread();
}

void TTCPServer::TImpl::ServeExecutes(TConnectionContext& AContext) {
  TConnectionIO::TImpl& io = AContext.IO().Impl();
  std::size_t seen = 0;  // what the last execute left in the buffer
  while (!Stopping) {
    const std::size_t buffered = io.Buffered();
    // Waits when the buffer is empty or holds exactly what the last OnExecute left. E.g. 10 bytes
    // arrive and OnExecute takes 4, so seen is 6, and OnExecute runs again only once more bytes
    // arrive.
    if (buffered == 0 || buffered == seen) {
      if (io.Ended) return;
      if (io.WaitSocket(IdleTimeoutMs) == TReadiness::Timeout) return;
      io.Fill();
      if (io.Buffered() == buffered) continue;
    }
    if (!Raise(Owner.OnExecute, AContext)) return;
    seen = io.Buffered();
  }
}

void TTCPServer::TImpl::Reap() {
  std::list<std::unique_ptr<TConnection>> ended;
  {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto it = Connections.begin(); it != Connections.end();) {
      auto next = std::next(it);
      // splice relinks the node without invalidating next. Ended threads are joined after the lock
      // is released, so a join never holds Lock.
      if ((*it)->Finished) ended.splice(ended.end(), Connections, it);
      it = next;
    }
  }
  for (auto& connection : ended) connection->Thread.join();
}

std::size_t TTCPServer::TImpl::LiveConnections() {
  std::lock_guard<std::mutex> guard(Lock);
  return Connections.size();
}

TTCPServer::TTCPServer(TIPVersion AIPVersion) : FImpl(std::make_unique<TImpl>(*this, AIPVersion)) {}

TTCPServer::~TTCPServer() { Stop(); }

TIPVersion TTCPServer::IPVersion() const { return FImpl->Version; }
int TTCPServer::Port() const { return FImpl->Port; }
void TTCPServer::SetPort(int AValue) { FImpl->Port = AValue; }
int TTCPServer::MaxConnections() const { return FImpl->MaxConnections; }
void TTCPServer::SetMaxConnections(int AValue) { FImpl->MaxConnections = AValue; }
int TTCPServer::IdleTimeoutMs() const { return FImpl->IdleTimeoutMs; }
void TTCPServer::SetIdleTimeoutMs(int AValue) { FImpl->IdleTimeoutMs = AValue; }
bool TTCPServer::Active() const { return FImpl->Active; }

void TTCPServer::Start() {
  if (FImpl->Active) return;
  FImpl->Open();
  FImpl->Stopping = false;
  FImpl->ListenerFinished = false;
  FImpl->Listener = std::thread([impl = FImpl.get()] { impl->Listen(); });
  FImpl->Active = true;
}

void TTCPServer::Stop() {
  if (!FImpl->Active) return;
  FImpl->Stopping = true;
  FImpl->Wakeup.Signal();
  detail::JoinServing(FImpl->Listener, FImpl->ListenerFinished);
  asio::error_code ignored;
  FImpl->Acceptor.close(ignored);
  std::list<std::unique_ptr<TConnection>> all;
  {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    // Each connection is shut down while the list is still guarded. The whole list is then taken
    // and joined outside the lock, where Stopping also ends the execute loops.
    for (auto& connection : FImpl->Connections) connection->Context->IO().Impl().Shutdown();
    all.swap(FImpl->Connections);
  }
  for (auto& connection : all) detail::JoinServing(connection->Thread, connection->Finished);
  // Clears the signal so that the listener of a later Start is not woken at once.
  FImpl->Wakeup.Reset();
  FImpl->Active = false;
}

}  // namespace tether
