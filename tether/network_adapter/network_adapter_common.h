#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tether/manager/tethering_adapter.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TTetheringNetworkManagerCommunicationThread;

// What the three network adapters share: discovery requests (to everyone,
// to addresses, to /24 ranges or to host names), the shutdown notice, and
// the TCP channels and ports that profile protocols run over. The transport
// itself is the network communication thread a descendant makes.
//
// Thread-safety: discovery requests run on threads of their own; FThreadUseLock
// keeps the communication thread alive while one of them sends through it.
class TTetheringNetworkAdapterCommon : public TTetheringAdapter {
 public:
  explicit TTetheringNetworkAdapterCommon(TIPVersion AIPVersion);

  uint32_t GetAutomaticTimeout() const override;
  // Announces "TetheringShutdown" to every manager port.
  void NotifyShutdown() override;

  std::unique_ptr<TTetheringCustomComm> GetClientPeer(const std::string& AProtocolType) override;
  std::unique_ptr<TTetheringCustomServerComm> GetServerPeer(const std::string& AProtocolType) override;
  int MaxConnections() const override;
  // The decimal port 2040 + AIndex; the offset is not used.
  std::string GetTargetConnection(int AIndex, int AOffset) const override;

  // Dotted IPv4 address: four parts, each 0 to 255.
  virtual bool IsIP(const std::string& ATarget) const;
  // REQUIRES: IsIP(ATarget). A /24 network: the last part is 0.
  virtual bool IsIPRange(const std::string& ATarget) const;
  // Sends to the hosts 1 to 254 of the /24 network ATarget names; gives up
  // when the adapter stops.
  virtual void SendManagerCommandToRange(const std::string& ATarget, const std::string& ACommand);
  // Sends a command text as datagrams to every manager port of ATarget, or
  // to everyone (broadcast or the multicast group) when ATarget is empty.
  void SendManagerCommand(const std::string& ATarget, const std::string& ACommand);

  TIPVersion IPVersion() const { return FIPVersion; }
  // The listening communication thread, or null.
  TTetheringNetworkManagerCommunicationThread* NetworkThread() const;

 protected:
  void DoDiscoverManagers(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                          const std::vector<std::string>& AProfileGroups,
                          const std::vector<std::string>& AProfileTexts) override;
  void DoStopListening() override;

 private:
  std::string DiscoveryCommand(const std::vector<std::string>& AProfileGroups,
                               const std::vector<std::string>& AProfileTexts) const;
  void SendToTarget(const std::string& ATarget, const std::string& ACommand);
  int32_t ManagerVersion() const;

  TIPVersion FIPVersion;
  std::recursive_mutex FThreadUseLock;  // held while sending through the thread and while freeing it
  // Set while the adapter stops: a discovery still sending gives up between
  // hosts, since a send to hosts that never answer address resolution can
  // block for seconds each.
  std::atomic<bool> FStopping{false};
};

}  // namespace tether
