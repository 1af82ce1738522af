#pragma once

namespace tether {

// Registers the adapter types "Network", "Network_V4" and "Network_V6".
void RegisterNetworkAdapters();
// Removes them again, in the reverse order.
void UnRegisterNetworkAdapters();

}  // namespace tether
