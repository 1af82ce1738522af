#pragma once

#include <memory>
#include <string>

#include "tether/network_adapter/network_communication_thread.h"

namespace tether {

class TTetheringNetworkServerCommMulticast;

// Discovery and announcements over IP multicast, to the default group of the
// IP version or to another group.
class TTetheringNetworkManagerCommunicationThread_Multicast : public TTetheringNetworkManagerCommunicationThread {
 public:
  TTetheringNetworkManagerCommunicationThread_Multicast(TTetheringAdapter* AnAdapter, TIPVersion AIPVersion);
  ~TTetheringNetworkManagerCommunicationThread_Multicast() override;

  bool IsListening() const override;
  bool StartListening(const std::string& ATarget) override;
  void StopListening() override;
  void BroadcastCommand(const std::string& AData, const std::string& AHost) override;

 private:
  std::unique_ptr<TTetheringNetworkServerCommMulticast> FServerCommMulticast;
};

}  // namespace tether
