/*
 * Binds the three network adapter type names to their factory functions in the adapter registry,
 * and removes the same three names again.
 */
#include "tether/network_adapter/network_adapters_module.h"

#include <string>

#include "tether/consts.h"
#include "tether/manager/adapter_registry.h"
#include "tether/network_adapter/network_adapter_multicast.h"
#include "tether/network_adapter/network_adapter_v4_udp.h"

namespace tether {

void RegisterNetworkAdapters() {
  TTetheringAdapters::RegisterAdapter(&TTetheringNetworkAdapterV4_UDP::CreateInstance, std::string(AdapterNetwork));
  TTetheringAdapters::RegisterAdapter(&TTetheringNetworkAdapterMulticast_V4::CreateInstance,
                                      std::string(AdapterNetworkV4));
  TTetheringAdapters::RegisterAdapter(&TTetheringNetworkAdapterMulticast_V6::CreateInstance,
                                      std::string(AdapterNetworkV6));
}

void UnRegisterNetworkAdapters() {
  // Removal is by name only, in the reverse order of registration.
  TTetheringAdapters::UnRegisterAdapter(std::string(AdapterNetworkV6));
  TTetheringAdapters::UnRegisterAdapter(std::string(AdapterNetworkV4));
  TTetheringAdapters::UnRegisterAdapter(std::string(AdapterNetwork));
}

}  // namespace tether
