#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tether/platform/ip_version.h"

namespace tether {

class TConnectionIO;

// One accepted connection: who the peer is and the connection's I/O.
class TConnectionContext {
 public:
  TConnectionContext(std::string APeerIP, int APeerPort, std::unique_ptr<TConnectionIO> AIO);
  ~TConnectionContext();
  TConnectionContext(const TConnectionContext&) = delete;
  TConnectionContext& operator=(const TConnectionContext&) = delete;

  // The address as the socket reports it, without brackets.
  const std::string& PeerIP() const { return FPeerIP; }
  int PeerPort() const { return FPeerPort; }
  TConnectionIO& IO() { return *FIO; }

 private:
  std::string FPeerIP;
  int FPeerPort;
  std::unique_ptr<TConnectionIO> FIO;
};

using TTCPServerEvent = std::function<void(TConnectionContext& AContext)>;

// A TCP server with one binding (IP version, port) that listens on every
// local address. Each accepted connection runs on a thread of its own:
// OnConnect once, OnExecute each time new bytes have come in (none while the
// connection is quiet), OnDisconnect once; the context object is the same
// throughout. An event that raises ends its connection.
//
// Bounds, so that no peer can make it start unbounded threads or hold a
// thread for ever: at most MaxConnections connections at once (further ones
// are closed as soon as they are accepted), and a connection that sends
// nothing for IdleTimeoutMs is closed.
//
// Thread-safety: the owner configures, starts and stops it from one thread at
// a time; Active may be read from any thread. Set the events before Start.
class TTCPServer {
 public:
  static constexpr int DefaultMaxConnections = 64;
  static constexpr int DefaultIdleTimeoutMs = 60000;

  explicit TTCPServer(TIPVersion AIPVersion);
  // Stops the server.
  ~TTCPServer();
  TTCPServer(const TTCPServer&) = delete;
  TTCPServer& operator=(const TTCPServer&) = delete;

  TIPVersion IPVersion() const;
  // The port to bind; after a start with port 0, the port the system chose.
  int Port() const;
  void SetPort(int AValue);
  int MaxConnections() const;
  void SetMaxConnections(int AValue);
  int IdleTimeoutMs() const;
  void SetIdleTimeoutMs(int AValue);

  // Binds and listens, or raises: ECouldNotBind when the port is taken,
  // ESocketError for other failures. Does nothing when active.
  void Start();
  // Closes the listener and every connection, and joins every thread.
  // REQUIRES: not called from one of the server's events.
  void Stop();
  bool Active() const;

  TTCPServerEvent OnConnect;
  TTCPServerEvent OnExecute;
  TTCPServerEvent OnDisconnect;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
