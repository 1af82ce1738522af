#pragma once

#include <memory>
#include <string>

#include "tether/network_adapter/network_adapter_common.h"

namespace tether {

// Adapter "Network": IPv4, discovery by UDP broadcast or to given hosts.
class TTetheringNetworkAdapterV4_UDP : public TTetheringNetworkAdapterCommon {
 public:
  explicit TTetheringNetworkAdapterV4_UDP(TIPVersion AIPVersion = TIPVersion::IP_IPv4);
  ~TTetheringNetworkAdapterV4_UDP() override;

  std::string GetAdapterType() const override;
  static std::unique_ptr<TTetheringAdapter> CreateInstance();

 protected:
  std::unique_ptr<TTetheringManagerCommunicationThread> DoCreateCommunicationThread() override;
};

}  // namespace tether
