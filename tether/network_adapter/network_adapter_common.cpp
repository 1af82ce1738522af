/*
 * Implements the shared network adapter behaviour: classifying discovery targets, building the
 * discovery and shutdown command texts, and sending them as datagrams through the adapter's
 * network communication thread. DoDiscoverManagers builds one command and routes it per target
 * through SendToTarget, which picks a single send, a /24 sweep or a host-name send that tolerates
 * socket errors. Every send holds the recursive FThreadUseLock, so nested calls re-enter it and
 * the thread cannot be freed mid-send. FStopping, set only during DoStopListening, lets long
 * target loops and sweeps give up early.
 */
#include "tether/network_adapter/network_adapter_common.h"

#include "tether/comm/network_comm.h"
#include "tether/comm/network_server_comm.h"
#include "tether/consts.h"
#include "tether/manager/manager_command.h"
#include "tether/manager/tethering_manager.h"
#include "tether/network_adapter/network_communication_thread.h"
#include "tether/platform/convert.h"
#include "tether/platform/socket_error.h"

namespace tether {
namespace {

// Splits at every "." and keeps empty parts.
std::vector<std::string> DottedParts(const std::string& AText) {
  // Starting with one empty part means a text with N dots always yields N+1 parts, e.g. "1..2"
  // gives "1", "" and "2".
  std::vector<std::string> parts(1);
  for (const char c : AText) {
    if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A filter list as a discovery request carries it.
std::string FilterParam(const std::vector<std::string>& AList) {
  // An empty list is sent as EmptyToken so its parameter slot stays filled; otherwise the entries
  // are joined with ListSeparator.
  return AList.empty() ? std::string(EmptyToken) : TTetheringManagerCommand::Join(ListSeparator, AList);
}

}  // namespace

TTetheringNetworkAdapterCommon::TTetheringNetworkAdapterCommon(TIPVersion AIPVersion) : FIPVersion(AIPVersion) {}

uint32_t TTetheringNetworkAdapterCommon::GetAutomaticTimeout() const { return NetworkAutomaticTimeoutMs; }

int TTetheringNetworkAdapterCommon::MaxConnections() const { return NetworkMaxConnections; }

std::string TTetheringNetworkAdapterCommon::GetTargetConnection(int AIndex, int) const {
  return std::to_string(ProfilePortFirst + AIndex);
}

std::unique_ptr<TTetheringCustomComm> TTetheringNetworkAdapterCommon::GetClientPeer(const std::string&) {
  // A fresh channel of the adapter's IP version is made per call; the protocol type is not
  // consulted.
  return std::make_unique<TTetheringNetworkComm>(FIPVersion);
}

std::unique_ptr<TTetheringCustomServerComm> TTetheringNetworkAdapterCommon::GetServerPeer(const std::string&) {
  return std::make_unique<TTetheringNetworkServerComm>(FIPVersion);
}

TTetheringNetworkManagerCommunicationThread* TTetheringNetworkAdapterCommon::NetworkThread() const {
  // This adapter makes network threads only.
  return static_cast<TTetheringNetworkManagerCommunicationThread*>(CommThread());
}

int32_t TTetheringNetworkAdapterCommon::ManagerVersion() const {
  // The qualified name is needed because this member function hides the namespace constant used
  // when no manager is attached.
  return Manager() != nullptr ? Manager()->Version() : tether::ManagerVersion;
}

// --- Targets -------------------------------------------------------------------

bool TTetheringNetworkAdapterCommon::IsIP(const std::string& ATarget) const {
  const std::vector<std::string> parts = DottedParts(ATarget);
  if (parts.size() != 4) return false;
  for (const std::string& part : parts) {
    int32_t value = 0;
    if (!TryStrToInt(part, value) || value < 0 || value > 255) return false;
  }
  return true;
}

bool TTetheringNetworkAdapterCommon::IsIPRange(const std::string& ATarget) const {
  const std::size_t dot = ATarget.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  int32_t last = 0;
  return TryStrToInt(std::string_view(ATarget).substr(dot + 1), last) && last == 0;
}

void TTetheringNetworkAdapterCommon::SendManagerCommandToRange(const std::string& ATarget,
                                                               const std::string& ACommand) {
  const std::string prefix = ATarget.substr(0, ATarget.rfind('.') + 1);
  constexpr int FirstHost = 1;
  constexpr int LastHost = 254;
  // Hosts 0 and 255 of the /24 are skipped; FStopping is checked before each host so a stop ends
  // the sweep between sends.
  for (int host = FirstHost; host <= LastHost && !FStopping; ++host) {
    SendManagerCommand(prefix + std::to_string(host), ACommand);
  }
}

void TTetheringNetworkAdapterCommon::SendManagerCommand(const std::string& ATarget, const std::string& ACommand) {
  // Held across the null check and the send so the thread cannot be freed between them; with no
  // thread the command is dropped.
  std::scoped_lock lock(FThreadUseLock);
  TTetheringNetworkManagerCommunicationThread* thread = NetworkThread();
  if (thread != nullptr) thread->BroadcastCommand(ACommand, ATarget);
}

// --- Discovery -----------------------------------------------------------------

std::string TTetheringNetworkAdapterCommon::DiscoveryCommand(const std::vector<std::string>& AProfileGroups,
                                                             const std::vector<std::string>& AProfileTexts) const {
  // NetworkThread() is dereferenced unchecked, so callers must already have confirmed a thread, as
  // DoDiscoverManagers does under the lock.
  std::vector<std::string> params{NetworkThread()->ListeningTarget()};
  // Filter slots are added only if some filter is set; then both are sent, an empty one as
  // EmptyToken.
  if (!AProfileGroups.empty() || !AProfileTexts.empty()) {
    params.push_back(FilterParam(AProfileGroups));
    params.push_back(FilterParam(AProfileTexts));
  }
  return TTetheringManagerCommand::Create(std::string(CmdDiscoverManagers), AdapterConnectionString(),
                                          ManagerVersion(), std::move(params))
      .ToString();
}

void TTetheringNetworkAdapterCommon::SendToTarget(const std::string& ATarget, const std::string& ACommand) {
  // Anything not a dotted IPv4 address is treated as a host name; its ESocketError is swallowed so
  // the remaining targets still get the request.
  if (!IsIP(ATarget)) {
    // A host name that cannot be reached is skipped.
    try {
      SendManagerCommand(ATarget, ACommand);
    } catch (const ESocketError&) {
    }
  } else if (IsIPRange(ATarget)) {
    SendManagerCommandToRange(ATarget, ACommand);
  } else {
    SendManagerCommand(ATarget, ACommand);
  }
}

void TTetheringNetworkAdapterCommon::DoDiscoverManagers(uint32_t, const std::vector<std::string>& ATargetList,
                                                        const std::vector<std::string>& AProfileGroups,
                                                        const std::vector<std::string>& AProfileTexts) {
  // Also taken inside SendManagerCommand; being recursive, the nested lock does not deadlock, and
  // this outer hold keeps the thread alive through the whole target loop.
  std::scoped_lock lock(FThreadUseLock);
  if (NetworkThread() == nullptr) return;
  const std::string command = DiscoveryCommand(AProfileGroups, AProfileTexts);
  // An empty target list means a single send to the empty target, the everyone case.
  if (ATargetList.empty()) {
    SendManagerCommand(std::string(), command);
    return;
  }
  for (const std::string& target : ATargetList) {
    if (FStopping) return;
    SendToTarget(target, command);
  }
}

// --- Stopping --------------------------------------------------------------------

void TTetheringNetworkAdapterCommon::NotifyShutdown() {
  std::scoped_lock lock(FThreadUseLock);
  TTetheringNetworkManagerCommunicationThread* thread = NetworkThread();
  // The notice needs a listening thread and a manager, since it carries the manager's identifier.
  if (thread == nullptr || !thread->IsListening() || Manager() == nullptr) return;
  thread->BroadcastCommand(TTetheringManagerCommand::Create(std::string(CmdShutdown), AdapterConnectionString(),
                                                            ManagerVersion(), {Manager()->Identifier()})
                               .ToString(),
                           std::string());
}

void TTetheringNetworkAdapterCommon::DoStopListening() {
  // Set before taking the lock, so a discovery holding FThreadUseLock sees it, stops between sends
  // and releases the lock sooner.
  FStopping = true;
  {
    std::scoped_lock lock(FThreadUseLock);
    try {
      NotifyShutdown();
    } catch (const std::exception&) {
      // Stopping goes on: the thread must be freed, and this runs in destructors.
    }
    // The base stop runs under the lock, so no send through the thread is in progress while it is
    // freed.
    TTetheringAdapter::DoStopListening();
  }
  // Cleared afterwards so a later start and discovery run normally.
  FStopping = false;
}

}  // namespace tether
