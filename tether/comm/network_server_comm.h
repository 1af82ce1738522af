#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tether/comm/custom_server_comm.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TConnectionContext;
class TTCPServer;
class TTetheringNetworkComm;

// The TCP server channel. Every accepted connection runs on a thread of its
// own and reaches the owner through OnConnect (once), OnExecute (again and
// again while it is open) and OnDisconnect (once), always with the same
// channel object, whose RemoteConnectionString is the peer's "IP$Port".
//
// Bounds: at most MaxConnections connections at once (further ones are
// closed at once), and a connection that sends nothing for IdleTimeoutMs is
// closed.
class TTetheringNetworkServerComm : public TTetheringCustomServerComm {
 public:
  static constexpr int DefaultMaxConnections = 64;
  static constexpr int DefaultIdleTimeoutMs = 60000;

  explicit TTetheringNetworkServerComm(TIPVersion AIPVersion);
  ~TTetheringNetworkServerComm() override;

  void SetTarget(const std::string& Value) override;
  TIPVersion IPVersion() const { return FIPVersion; }
  // The bound port (useful when the target was "0").
  int Port() const;
  // REQUIRES: the server is not active.
  void SetMaxConnections(int AValue);
  // REQUIRES: the server is not active.
  void SetIdleTimeoutMs(int AValue);

 protected:
  bool DoStartServer() override;
  void DoStopServer() override;

 private:
  void DoOnConnectServer(TConnectionContext& AContext);
  void DoOnExecuteServer(TConnectionContext& AContext);
  void DoOnDisconnectServer(TConnectionContext& AContext);
  // The channel of a connection, made on first use.
  TTetheringNetworkComm& GetComm(TConnectionContext& AContext);

  TIPVersion FIPVersion;
  std::unique_ptr<TTCPServer> FTCPServer;
  std::mutex FContextsLock;  // guards FContexts
  std::map<TConnectionContext*, std::unique_ptr<TTetheringNetworkComm>> FContexts;
};

}  // namespace tether
