/*
 * Declares the descendant of the network manager transport whose datagram side is a UDP server
 * channel.
 */
#pragma once

#include <memory>
#include <string>

#include "tether/network_adapter/network_communication_thread.h"

namespace tether {

class TTetheringNetworkServerCommUDP;

// Discovery and announcements over UDP: limited broadcast, or datagrams to
// named hosts.
class TTetheringNetworkManagerCommunicationThread_UDP : public TTetheringNetworkManagerCommunicationThread {
 public:
  TTetheringNetworkManagerCommunicationThread_UDP(TTetheringAdapter* AnAdapter, TIPVersion AIPVersion);
  ~TTetheringNetworkManagerCommunicationThread_UDP() override;

  bool IsListening() const override;
  bool StartListening(const std::string& ATarget) override;
  void StopListening() override;
  void BroadcastCommand(const std::string& AData, const std::string& AHost) override;

 private:
  // Created in the constructor and dereferenced without a check by every override.
  std::unique_ptr<TTetheringNetworkServerCommUDP> FServerCommUDP;
};

}  // namespace tether
