#pragma once

#include <memory>
#include <string>

#include "tether/network_adapter/network_adapter_common.h"

namespace tether {

// Discovery by IP multicast. Targets can only be multicast groups: any other
// target makes the send fail with EInvalidMulticastAddress.
class TTetheringNetworkAdapterMulticast : public TTetheringNetworkAdapterCommon {
 public:
  explicit TTetheringNetworkAdapterMulticast(TIPVersion AIPVersion);

 protected:
  std::unique_ptr<TTetheringManagerCommunicationThread> DoCreateCommunicationThread() override;
};

// Adapter "Network_V4": IPv4 multicast to "239.192.2.204".
class TTetheringNetworkAdapterMulticast_V4 : public TTetheringNetworkAdapterMulticast {
 public:
  explicit TTetheringNetworkAdapterMulticast_V4(TIPVersion AIPVersion = TIPVersion::IP_IPv4);
  ~TTetheringNetworkAdapterMulticast_V4() override;

  std::string GetAdapterType() const override;
  static std::unique_ptr<TTetheringAdapter> CreateInstance();
};

// Adapter "Network_V6": IPv6 multicast to "FF08:0:0:0:0:0:0:2CC". Any target
// holding ":" is an address (a group); no target is a range.
class TTetheringNetworkAdapterMulticast_V6 : public TTetheringNetworkAdapterMulticast {
 public:
  explicit TTetheringNetworkAdapterMulticast_V6(TIPVersion AIPVersion = TIPVersion::IP_IPv6);
  ~TTetheringNetworkAdapterMulticast_V6() override;

  std::string GetAdapterType() const override;
  static std::unique_ptr<TTetheringAdapter> CreateInstance();

  bool IsIP(const std::string& ATarget) const override;
  bool IsIPRange(const std::string& ATarget) const override;
  void SendManagerCommandToRange(const std::string& ATarget, const std::string& ACommand) override;
};

}  // namespace tether
