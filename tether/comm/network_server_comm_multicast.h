#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tether/comm/custom_server_comm.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TMulticastReceiver;
class TMulticastSender;

// A datagram from AConnectionString ("IP$Port" of the sender).
using TNetworkCommMulticastData =
    std::function<void(const std::string& AConnectionString, const std::vector<uint8_t>& AData)>;

// The default group of each IP version.
std::string_view TetheringMulticastGroup(TIPVersion AIPVersion);

// Receives datagrams sent to the default group on the port of its target
// and sends datagrams to a group on a range of ports (time-to-live 1, so
// they stay on the local network; loopback on, so the host hears itself).
// OnMulticastData comes on the receiver's listener thread.
class TTetheringNetworkServerCommMulticast : public TTetheringCustomServerComm {
 public:
  explicit TTetheringNetworkServerCommMulticast(TIPVersion AIPVersion);
  ~TTetheringNetworkServerCommMulticast() override;

  void SetTarget(const std::string& Value) override;
  int MulticastPort() const;
  TIPVersion IPVersion() const { return FIPVersion; }

  // One datagram to each port from InitialPort to FinalPort, ascending, to
  // the group AHost or, when AHost is empty, to the default group. A host
  // that is no multicast address of this IP version raises
  // EInvalidMulticastAddress and sends nothing.
  void MulticastData(const std::vector<uint8_t>& AData, const std::string& AHost, int InitialPort, int FinalPort);

  TNetworkCommMulticastData OnMulticastData;

 protected:
  bool DoStartServer() override;
  void DoStopServer() override;

 private:
  void DoMulticastRead(const std::vector<uint8_t>& AData, const std::string& APeerIP, int APeerPort);

  TIPVersion FIPVersion;
  std::unique_ptr<TMulticastSender> FMulticastServer;
  std::unique_ptr<TMulticastReceiver> FMulticastClient;
};

}  // namespace tether
