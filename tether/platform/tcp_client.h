#pragma once

#include <memory>
#include <string>

#include "tether/platform/ip_version.h"

namespace tether {

class TConnectionIO;

// A TCP client of one IP version. Connect blocks until the connection is
// made or fails; the host may be an address of the version or a name.
// Failures (a name that does not resolve, a refused connection, the time-out)
// raise ESocketError.
//
// Thread-safety: none; the owner serialises all use.
class TTCPClient {
 public:
  static constexpr int DefaultConnectTimeoutMs = 5000;

  explicit TTCPClient(TIPVersion AIPVersion);
  ~TTCPClient();
  TTCPClient(const TTCPClient&) = delete;
  TTCPClient& operator=(const TTCPClient&) = delete;

  TIPVersion IPVersion() const;
  const std::string& Host() const;
  void SetHost(const std::string& AValue);
  int Port() const;
  void SetPort(int AValue);
  int ConnectTimeoutMs() const;
  void SetConnectTimeoutMs(int AValue);

  // Connects to Host:Port, closing a connection that is open first.
  void Connect();
  bool Connected();
  void Disconnect();

  // The I/O of the connection. The same object serves every connection of
  // this client, so a reference to it stays valid across reconnects.
  TConnectionIO& IOHandler();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
