#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tether/comm/custom_server_comm.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TUDPServer;

// A datagram from AConnectionString ("IP$Port" of the sender).
using TNetworkCommUDPData =
    std::function<void(const std::string& AConnectionString, const std::vector<uint8_t>& AData)>;

// Receives UDP datagrams on the port of its target and sends datagrams, by
// broadcast or to one host, to a range of ports. OnUDPData comes on the
// socket layer's listener thread, never on the main thread.
class TTetheringNetworkServerCommUDP : public TTetheringCustomServerComm {
 public:
  explicit TTetheringNetworkServerCommUDP(TIPVersion AIPVersion);
  ~TTetheringNetworkServerCommUDP() override;

  void SetTarget(const std::string& Value) override;
  int UDPPort() const;
  TIPVersion IPVersion() const { return FIPVersion; }

  // One datagram to each port from InitialPort to FinalPort, ascending: to
  // the limited broadcast address when AHost is empty, else to AHost (an
  // address or a name). Socket failures (ESocketError) raise to the caller.
  void BroadcastData(const std::vector<uint8_t>& AData, const std::string& AHost, int InitialPort, int FinalPort);

  TNetworkCommUDPData OnUDPData;

 protected:
  bool DoStartServer() override;
  void DoStopServer() override;

 private:
  void DoUDPRead(const std::vector<uint8_t>& AData, const std::string& APeerIP, int APeerPort);

  TIPVersion FIPVersion;
  std::unique_ptr<TUDPServer> FUDPServer;
};

}  // namespace tether
