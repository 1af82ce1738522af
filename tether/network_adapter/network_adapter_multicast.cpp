/*
 * Implements the multicast adapters: a shared base that logs its creation and makes a multicast
 * communication thread, plus the IPv4 and IPv6 types with their factories. The IPv6 type replaces
 * the dotted IPv4 target rules: any target containing a colon counts as an address, and range
 * sweeps do nothing.
 */
#include "tether/network_adapter/network_adapter_multicast.h"

#include "tether/consts.h"
#include "tether/network_adapter/network_communication_thread_multicast.h"
#include "tether/platform/format.h"

namespace tether {

TTetheringNetworkAdapterMulticast::TTetheringNetworkAdapterMulticast(TIPVersion AIPVersion)
    : TTetheringNetworkAdapterCommon(AIPVersion) {
  // Checked first so the message is formatted only when adapter logging is on.
  if (IsLoggingItem(TTetheringLogItem::Adapter)) {
    Log(Format(LogCreatedAdapterMulticast, {IPVersionName(AIPVersion)}));
  }
}

std::unique_ptr<TTetheringManagerCommunicationThread>
TTetheringNetworkAdapterMulticast::DoCreateCommunicationThread() {
  return std::make_unique<TTetheringNetworkManagerCommunicationThread_Multicast>(this, IPVersion());
}

// --- Network_V4 ----------------------------------------------------------------

TTetheringNetworkAdapterMulticast_V4::TTetheringNetworkAdapterMulticast_V4(TIPVersion AIPVersion)
    : TTetheringNetworkAdapterMulticast(AIPVersion) {}

// Threads are released in the most derived destructor, before the base parts of the adapter are
// destroyed.
TTetheringNetworkAdapterMulticast_V4::~TTetheringNetworkAdapterMulticast_V4() { ReleaseThreads(); }

std::string TTetheringNetworkAdapterMulticast_V4::GetAdapterType() const { return std::string(AdapterNetworkV4); }

std::unique_ptr<TTetheringAdapter> TTetheringNetworkAdapterMulticast_V4::CreateInstance() {
  return std::make_unique<TTetheringNetworkAdapterMulticast_V4>(TIPVersion::IP_IPv4);
}

// --- Network_V6 ----------------------------------------------------------------

TTetheringNetworkAdapterMulticast_V6::TTetheringNetworkAdapterMulticast_V6(TIPVersion AIPVersion)
    : TTetheringNetworkAdapterMulticast(AIPVersion) {}

TTetheringNetworkAdapterMulticast_V6::~TTetheringNetworkAdapterMulticast_V6() { ReleaseThreads(); }

std::string TTetheringNetworkAdapterMulticast_V6::GetAdapterType() const { return std::string(AdapterNetworkV6); }

std::unique_ptr<TTetheringAdapter> TTetheringNetworkAdapterMulticast_V6::CreateInstance() {
  return std::make_unique<TTetheringNetworkAdapterMulticast_V6>(TIPVersion::IP_IPv6);
}

bool TTetheringNetworkAdapterMulticast_V6::IsIP(const std::string& ATarget) const {
  // Only the colon decides, so such a target reaches SendManagerCommand directly, outside the
  // host-name path that swallows socket errors.
  return ATarget.find(':') != std::string::npos;
}

bool TTetheringNetworkAdapterMulticast_V6::IsIPRange(const std::string&) const { return false; }

// With IsIPRange always false, SendToTarget never reaches this; a direct call does nothing.
void TTetheringNetworkAdapterMulticast_V6::SendManagerCommandToRange(const std::string&, const std::string&) {}

}  // namespace tether
