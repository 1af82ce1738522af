/*
 * Adapts a TCP server to the server channel. Its three connection events go through GetComm, which
 * makes one network channel per connection context on first use. Channels are keyed by the
 * context's address and guarded by a mutex, since events come from connection threads. Each new
 * channel gets the server's transforms and the peer's "IP$Port". On disconnect the owner's handler
 * runs first; the channel is then removed and destroyed even if the handler raised, and the
 * failure is rethrown afterwards.
 */
#include "tether/comm/network_server_comm.h"

#include <exception>

#include "tether/comm/detail/comm_log.h"
#include "tether/comm/network_comm.h"
#include "tether/comm/network_connection_string.h"
#include "tether/consts.h"
#include "tether/platform/convert.h"
#include "tether/platform/socket_error.h"
#include "tether/platform/tcp_server.h"

namespace tether {

TTetheringNetworkServerComm::TTetheringNetworkServerComm(TIPVersion AIPVersion)
    : FIPVersion(AIPVersion), FTCPServer(std::make_unique<TTCPServer>(AIPVersion)) {
  // The lambdas capture this, so the destructor stops and releases the server before clearing the
  // map they touch.
  FTCPServer->OnConnect = [this](TConnectionContext& AContext) { DoOnConnectServer(AContext); };
  FTCPServer->OnExecute = [this](TConnectionContext& AContext) { DoOnExecuteServer(AContext); };
  FTCPServer->OnDisconnect = [this](TConnectionContext& AContext) { DoOnDisconnectServer(AContext); };
}

TTetheringNetworkServerComm::~TTetheringNetworkServerComm() {
  StopServer();
  FTCPServer.reset();
  FContexts.clear();
}

void TTetheringNetworkServerComm::SetTarget(const std::string& Value) {
  TTetheringCustomServerComm::SetTarget(Value);
  FTCPServer->SetPort(StrToInt(Value));
}

int TTetheringNetworkServerComm::Port() const { return FTCPServer->Port(); }

void TTetheringNetworkServerComm::SetMaxConnections(int AValue) { FTCPServer->SetMaxConnections(AValue); }

void TTetheringNetworkServerComm::SetIdleTimeoutMs(int AValue) { FTCPServer->SetIdleTimeoutMs(AValue); }

bool TTetheringNetworkServerComm::DoStartServer() {
  try {
    FTCPServer->Start();
    return true;
  } catch (const ESocketError&) {
    // Only socket errors, such as a taken port, become false; other exceptions reach StartServer's
    // caller.
    return false;
  }
}

void TTetheringNetworkServerComm::DoStopServer() { FTCPServer->Stop(); }

void TTetheringNetworkServerComm::DoOnConnectServer(TConnectionContext& AContext) { DoOnConnect(GetComm(AContext)); }

void TTetheringNetworkServerComm::DoOnExecuteServer(TConnectionContext& AContext) { DoOnExecute(GetComm(AContext)); }

void TTetheringNetworkServerComm::DoOnDisconnectServer(TConnectionContext& AContext) {
  std::exception_ptr failure;
  try {
    DoOnDisconnect(GetComm(AContext));
  } catch (...) {
    failure = std::current_exception();
  }
  // The connection ends after this event, and its I/O with it: a channel kept
  // longer would point at freed I/O, and the map would grow with every peer.
  std::unique_ptr<TTetheringNetworkComm> ended;
  {
    std::lock_guard<std::mutex> guard(FContextsLock);
    auto found = FContexts.find(&AContext);
    if (found != FContexts.end()) {
      // The channel is moved out under the lock and destroyed after the lock is released, when
      // ended leaves scope.
      ended = std::move(found->second);
      FContexts.erase(found);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

TTetheringNetworkComm& TTetheringNetworkServerComm::GetComm(TConnectionContext& AContext) {
  std::lock_guard<std::mutex> guard(FContextsLock);
  auto found = FContexts.find(&AContext);
  if (found != FContexts.end()) return *found->second;
  const std::string connection = NetworkConnectionString(AContext.PeerIP(), AContext.PeerPort());
  auto comm = std::make_unique<TTetheringNetworkComm>(&AContext.IO(), connection, FIPVersion);
  CopyTransforms(*this, *comm);
  TTetheringNetworkComm& result = *comm;
  FContexts.emplace(&AContext, std::move(comm));
  if (detail::LoggingComm()) detail::LogComm(LogServerGetComm, {connection});
  return result;
}

}  // namespace tether
