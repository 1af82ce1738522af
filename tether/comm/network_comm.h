#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tether/comm/custom_comm.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TConnectionIO;
class TTCPClient;

// The TCP channel. In client role it owns a TCP client and connects to
// "IP$Port" targets (the host may be an IPv4 or IPv6 address or a name; the
// "$" keeps the colons of IPv6 addresses apart from the port). In accepted
// role it works over the I/O of a connection that a TCP server accepted, and
// knows the peer as RemoteConnectionString.
class TTetheringNetworkComm : public TTetheringCustomComm {
 public:
  // The client role passes neither I/O nor connection string.
  explicit TTetheringNetworkComm(TConnectionIO* AIOHandler = nullptr, std::string ARemoteConnectionString = {},
                                 TIPVersion AIPVersion = TIPVersion::IP_IPv4);
  explicit TTetheringNetworkComm(TIPVersion AIPVersion) : TTetheringNetworkComm(nullptr, {}, AIPVersion) {}
  ~TTetheringNetworkComm() override;

  // The peer as "IP$Port" in accepted role; empty in client role.
  const std::string& RemoteConnectionString() const { return FRemoteConnectionString; }
  TIPVersion IPVersion() const { return FIPVersion; }

 protected:
  bool DoConnect(const std::string& ATarget) override;
  void DoDisconnect() override;
  bool GetConnected() override;
  std::vector<uint8_t> DoReadData() override;
  void DoWriteData(const std::vector<uint8_t>& AData) override;
  void DoReadStream(TStream& AStream) override;
  void DoWriteStream(TStream& AStream) override;

 private:
  TIPVersion FIPVersion;
  std::unique_ptr<TTCPClient> FTCPClient;  // client role only; made by the first connect
  TConnectionIO* FIOHandler;               // not owned
  std::string FRemoteConnectionString;
};

}  // namespace tether
