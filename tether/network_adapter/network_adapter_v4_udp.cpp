/*
 * Implements the UDP broadcast adapter registered under AdapterNetwork: it logs its creation,
 * builds an IPv4 UDP communication thread, and releases its threads on destruction.
 */
#include "tether/network_adapter/network_adapter_v4_udp.h"

#include "tether/consts.h"
#include "tether/network_adapter/network_communication_thread_udp.h"
#include "tether/platform/format.h"

namespace tether {

TTetheringNetworkAdapterV4_UDP::TTetheringNetworkAdapterV4_UDP(TIPVersion AIPVersion)
    : TTetheringNetworkAdapterCommon(AIPVersion) {
  if (IsLoggingItem(TTetheringLogItem::Adapter)) Log(Format(LogCreatedAdapterV4, {IPVersionName(AIPVersion)}));
}

// Releasing here, in the most derived destructor, tears the threads down before the base adapter
// parts go.
TTetheringNetworkAdapterV4_UDP::~TTetheringNetworkAdapterV4_UDP() { ReleaseThreads(); }

std::string TTetheringNetworkAdapterV4_UDP::GetAdapterType() const { return std::string(AdapterNetwork); }

std::unique_ptr<TTetheringAdapter> TTetheringNetworkAdapterV4_UDP::CreateInstance() {
  return std::make_unique<TTetheringNetworkAdapterV4_UDP>(TIPVersion::IP_IPv4);
}

std::unique_ptr<TTetheringManagerCommunicationThread> TTetheringNetworkAdapterV4_UDP::DoCreateCommunicationThread() {
  return std::make_unique<TTetheringNetworkManagerCommunicationThread_UDP>(this, IPVersion());
}

}  // namespace tether
