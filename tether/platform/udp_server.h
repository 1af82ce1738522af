#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tether/platform/ip_version.h"

namespace tether {

// A datagram and its sender.
using TDatagramReadEvent =
    std::function<void(const std::vector<uint8_t>& AData, const std::string& APeerIP, int APeerPort)>;

// A UDP server with one binding (IP version, port) on every local address.
// OnRead runs on the server's listener thread for every datagram of up to
// MaxDatagramSize bytes; larger ones are dropped. Sends go from the bound
// socket while the server is active (broadcast enabled), else from a
// socket of the moment.
//
// Thread-safety: the owner configures, starts and stops it from one thread
// at a time; Broadcast and Send may run on any thread. Set OnRead before
// Start.
class TUDPServer {
 public:
  static constexpr std::size_t MaxDatagramSize = 8192;

  explicit TUDPServer(TIPVersion AIPVersion);
  ~TUDPServer();
  TUDPServer(const TUDPServer&) = delete;
  TUDPServer& operator=(const TUDPServer&) = delete;

  TIPVersion IPVersion() const;
  // The port to bind; after a start with port 0, the port the system chose.
  int Port() const;
  void SetPort(int AValue);

  // Binds and listens, or raises: ECouldNotBind when the port is taken
  // (a port is never shared), ESocketError for other failures.
  void Start();
  // Closes the socket and joins the listener thread.
  // REQUIRES: not called from OnRead.
  void Stop();
  bool Active() const;

  // One datagram to AAddress:APort with broadcast enabled.
  // Failures raise ESocketError.
  void Broadcast(const std::vector<uint8_t>& AData, int APort, const std::string& AAddress);
  // One datagram to AHost:APort; AHost may be a name, and one that does not
  // resolve raises ESocketError, as do other failures.
  void Send(const std::string& AHost, int APort, const std::vector<uint8_t>& AData);

  TDatagramReadEvent OnRead;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
