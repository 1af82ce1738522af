/*
 * Implements the profile base that the manager's profiles build on. SetManager registers the
 * profile with a manager and builds one server-role protocol for each implemented (protocol,
 * adapter) pair whose adapter that manager has; SetEnabled starts or stops those protocols.
 * Outgoing connections to remote profiles are made lazily by GetConnectionTo and kept in
 * FConnections until Disconnect tears them down. Disconnect also removes the remote profile from
 * the connected list, which AddConnectedProfile fills. The command exchange methods route through
 * the virtual Do* methods, which turn protocol exceptions into a DoCommError report instead of
 * letting them escape.
 */
#include "tether/manager/tethering_profile.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/protocol_registry.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/crypto_random.h"
#include "tether/platform/format.h"
#include "tether/platform/same_text.h"

namespace tether {
namespace {

// Command name that DoReceiveCommand returns, with this profile's version, when no data could be
// read.
constexpr std::string_view kErrorCommand = "Error";

// Compares only the two identifiers, exactly, so a newer info for the same remote profile counts
// as the same one; IsProfileConnected and Disconnect use the type's own == instead.
bool SameIdentifiers(const TTetheringProfileInfo& a, const TTetheringProfileInfo& b) {
  return a.ManagerIdentifier == b.ManagerIdentifier && a.ProfileIdentifier == b.ProfileIdentifier;
}

bool LoggingProfile() { return TTetheringLog::IsLoggingItem(TTetheringLogItem::Profile); }

// The pattern gets the profile identifier as its only argument.
[[noreturn]] void RaiseFor(std::string_view APattern, const TTetheringProfileInfo& AProfile) {
  throw ETetheringException(Format(APattern, {AProfile.ProfileIdentifier}));
}

// Walks the manager's allowed adapters in order and takes the first match of
// each; a later adapter type with a match replaces an earlier one, so the last
// allowed adapter that can reach the profile wins.
const TTetheringAllowedConnection* ChooseConnection(
    const std::vector<std::string>& AAllowedAdapters, const TTetheringProfileInfo& AProfile,
    const std::function<bool(const TTetheringAllowedConnection&)>& AMatches) {
  // Example: allowed adapters ["A","B"] and a profile listing A1, B1, A2, all matching: the A pass
  // picks A1, the B pass replaces it with B1, so B1 is returned; if nothing under B matched, A1
  // would stay.
  const TTetheringAllowedConnection* chosen = nullptr;
  for (const std::string& adapterType : AAllowedAdapters) {
    for (const TTetheringAllowedConnection& connection : AProfile.AllowedConnections) {
      if (connection.AdapterType == adapterType && AMatches(connection)) {
        chosen = &connection;
        break;
      }
    }
  }
  return chosen;
}

}  // namespace

// Each profile gets a fresh GUID string as identifier; FText starts as the current name so SetName
// can tell whether the text was changed.
TTetheringProfile::TTetheringProfile(TComponent* AOwner,
                                     std::vector<TTetheringProtocolAdapterPair> AllowedProtocolsAdapters)
    : TComponent(AOwner),
      FIdentifier(NewGuidString()),
      FImplementedProtocolAdapters(std::move(AllowedProtocolsAdapters)),
      FText(Name()) {}

// Disabling first stops communication, which disconnects every connected profile while connections
// and protocols still exist. Because this is the base destructor, Disconnect and the Do* hooks
// dispatch to this class's versions, not to overrides.
TTetheringProfile::~TTetheringProfile() {
  SetEnabled(false);
  FConnections.clear();
  ClearProtocols();
  FConnectedProfiles.Clear();
  if (FManager != nullptr) {
    FManager->UnRegisterProfile(this);
    FManager->RemoveFreeNotification(this);
  }
}

void TTetheringProfile::SetName(const std::string& NewName) {
  // The text follows the name only while it still equals it: with name and text both "P1",
  // SetName("P2") makes the text "P2"; had the text been set to "Chat", it would stay.
  if (FText == Name()) FText = NewName;
  TComponent::SetName(NewName);
}

void TTetheringProfile::SetManager(TTetheringManager* AManager) {
  if (FManager != nullptr) {
    // Protocols built on the old manager's adapters are dropped before any change of manager.
    ClearProtocols();
    // A manager already in its base destructor has lost its lists; it only
    // needs to be forgotten.
    if (!FManager->Destroying()) FManager->UnRegisterProfile(this);
    FManager->RemoveFreeNotification(this);
  }
  FManager = AManager;
  if (FManager == nullptr) return;
  // Makes the manager call Notification with Remove when it is freed, which clears FManager
  // through SetManager(nullptr).
  FManager->FreeNotification(this);
  FManager->RegisterProfile(this);
  // SetupProtocols throws without a manager, so it must follow the assignment.
  SetupProtocols();
  const auto& adapters = FManager->Adapters();
  // The manager is enabled exactly when at least one of its adapters listens; with no adapters it
  // is disabled.
  FManager->SetEnabled(std::any_of(adapters.begin(), adapters.end(),
                                   [](const auto& adapter) { return adapter->IsListening(); }));
}

void TTetheringProfile::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::Remove && FManager != nullptr && AComponent == FManager) SetManager(nullptr);
}

void TTetheringProfile::SetImplementedProtocolAdapters(std::vector<TTetheringProtocolAdapterPair> Value) {
  FImplementedProtocolAdapters = std::move(Value);
  // The new list is stored even when SetupProtocols then throws because no manager is set.
  SetupProtocols();
}

void TTetheringProfile::SetupProtocols() {
  if (FManager == nullptr) throw ETetheringException(std::string(SManagerNotAssigned));
  ClearProtocols();
  for (const TTetheringProtocolAdapterPair& pair : FImplementedProtocolAdapters) {
    // Pairs whose adapter type the manager lacks are skipped, as are pairs the registry returns no
    // protocol for, so FProtocols can be shorter than the pair list.
    TTetheringAdapter* adapter = GetAdapter(pair.Value);
    if (adapter == nullptr) continue;
    std::unique_ptr<TTetheringProtocol> protocol =
        TTetheringProtocols::GetProtocolInstance(this, pair.Key, adapter, false);
    if (protocol) FProtocols.push_back(std::move(protocol));
  }
}

void TTetheringProfile::ClearProtocols() {
  while (!FProtocols.empty()) FProtocols.pop_back();
}

void TTetheringProfile::SetEnabled(bool Value) {
  // Repeating the current value does nothing; as FEnabled starts true, SetEnabled(true) on a new
  // profile does not call StartCommunication.
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FEnabled) {
    StartCommunication();
  } else {
    StopCommunication();
  }
}

void TTetheringProfile::StartCommunication() {
  for (const auto& protocol : FProtocols) protocol->StartCommunication();
}

void TTetheringProfile::StopCommunication() {
  // Works on a copy because Disconnect removes entries from the list; walks it from the newest
  // entry back.
  const std::vector<TTetheringProfileInfo> connected = FConnectedProfiles.ToVector();
  for (auto it = connected.rbegin(); it != connected.rend(); ++it) Disconnect(*it);
  for (const auto& protocol : FProtocols) protocol->StopCommunication();
}

std::vector<TTetheringProfileInfo> TTetheringProfile::GetConnectedProfiles() const {
  return FConnectedProfiles.ToVector();
}

void TTetheringProfile::AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo) {
  {
    // Removes any entry with the same manager and profile identifiers, then appends the new info,
    // so each remote profile has one entry and it moves to the end. The Add runs outside this
    // lock.
    std::scoped_lock lock(FConnectedProfiles);
    for (std::size_t i = 0; i < FConnectedProfiles.Count(); ++i) {
      if (SameIdentifiers(FConnectedProfiles[i], AProfileInfo)) {
        FConnectedProfiles.Delete(i);
        break;
      }
    }
  }
  if (LoggingProfile()) TTetheringLog::Log(Format(LogAddConnectedProfile, {AProfileInfo.ToString()}));
  FConnectedProfiles.Add(AProfileInfo);
}

bool TTetheringProfile::IsProfileConnected(const TTetheringProfileInfo& AProfileInfo) const {
  std::scoped_lock lock(FConnectedProfiles);
  for (std::size_t i = 0; i < FConnectedProfiles.Count(); ++i) {
    if (FConnectedProfiles[i] == AProfileInfo) return true;
  }
  return false;
}

void TTetheringProfile::Disconnect(const TTetheringProfileInfo& AProfile) {
  // OnDisconnect fires only for a listed profile, but the connection teardown below runs either
  // way.
  if (IsProfileConnected(AProfile)) {
    // The event runs without the list's lock; the entry goes afterwards.
    DoOnDisconnect(AProfile);
    std::scoped_lock lock(FConnectedProfiles);
    for (std::size_t i = 0; i < FConnectedProfiles.Count(); ++i) {
      if (FConnectedProfiles[i] == AProfile) {
        FConnectedProfiles.Delete(i);
        break;
      }
    }
  }
  // A connection without a protocol is just removed.
  TTetheringConnection* connection = FindConnection(AProfile);
  if (connection == nullptr) return;
  if (connection->Protocol() != nullptr) {
    try {
      connection->Protocol()->Disconnect();
    } catch (const std::exception&) {
      // Disconnecting is best effort; the connection goes either way.
    }
  }
  const auto entry = std::find_if(FConnections.begin(), FConnections.end(),
                                  [&](const TConnectionEntry& e) { return e.first == AProfile; });
  // Erasing destroys the owned connection, so pointers from FindConnection to it are no longer
  // valid.
  if (entry != FConnections.end()) FConnections.erase(entry);
}

TTetheringConnection* TTetheringProfile::FindConnection(const TTetheringProfileInfo& AProfile) const {
  for (const TConnectionEntry& entry : FConnections) {
    // Returns the first match; the connection stays owned by FConnections.
    if (SameIdentifiers(entry.first, AProfile)) return entry.second.get();
  }
  return nullptr;
}

TTetheringProfileInfo TTetheringProfile::FindProfileFromConnection(const TTetheringConnection& AConnection) const {
  for (const TConnectionEntry& entry : FConnections) {
    // Matches by address; an unknown connection yields a default info, which is what DoCommError
    // then receives.
    if (entry.second.get() == &AConnection) return entry.first;
  }
  return TTetheringProfileInfo();
}

bool TTetheringProfile::CheckManager(const std::string& AManagerID) const {
  // No manager means no pairing; the manager's paired list stays locked while it is read.
  if (FManager == nullptr) return false;
  const TTetheringManagerInfoList& paired = FManager->PairedManagers();
  std::scoped_lock lock(paired);
  for (std::size_t i = 0; i < paired.Count(); ++i) {
    if (SameText(paired[i].ManagerIdentifier, AManagerID)) return true;
  }
  return false;
}

bool TTetheringProfile::FindProfile(const std::string& AProfileId, TTetheringProfileInfo& AProfileInfo) const {
  // AProfileInfo is left untouched unless a profile is found.
  if (FManager == nullptr) return false;
  const TTetheringProfileInfoList& remote = FManager->RemoteProfiles();
  std::scoped_lock lock(remote);
  for (std::size_t i = 0; i < remote.Count(); ++i) {
    if (SameText(remote[i].ProfileIdentifier, AProfileId)) {
      AProfileInfo = remote[i];
      return true;
    }
  }
  return false;
}

bool TTetheringProfile::CheckProtocolAdapter(const std::string& AProtocolType,
                                             const std::string& AnAdapterType) const {
  // Needs an exact pair; empty strings match only a pair with empty fields.
  const TTetheringProtocolAdapterPair wanted{AProtocolType, AnAdapterType};
  return std::find(FImplementedProtocolAdapters.begin(), FImplementedProtocolAdapters.end(), wanted) !=
         FImplementedProtocolAdapters.end();
}

TTetheringAdapter* TTetheringProfile::GetAdapter(const std::string& AnAdapterType) const {
  if (FManager == nullptr) return nullptr;
  for (const auto& adapter : FManager->Adapters()) {
    if (adapter->GetAdapterType() == AnAdapterType) return adapter.get();
  }
  return nullptr;
}

bool TTetheringProfile::DoOnBeforeConnect(const TTetheringProfileInfo& AProfileInfo) {
  // Starts true, so without a handler every connection is allowed.
  bool allowConnect = true;
  if (OnBeforeConnectProfile) OnBeforeConnectProfile(this, AProfileInfo, allowConnect);
  return allowConnect;
}

void TTetheringProfile::DoOnAfterConnect(const TTetheringProfileInfo& AProfileInfo) {
  if (OnAfterConnectProfile) OnAfterConnectProfile(this, AProfileInfo);
}

void TTetheringProfile::DoOnDisconnect(const TTetheringProfileInfo& AProfileInfo) {
  if (OnDisconnect) OnDisconnect(this, AProfileInfo);
}

void TTetheringProfile::DoCommError(const TTetheringProfileInfo& AProfile) {
  // Without a manager, communication errors are dropped.
  if (FManager != nullptr) FManager->DoCommError(AProfile);
}

TTetheringConnection& TTetheringProfile::GetConnectionTo(const TTetheringProfileInfo& AProfile,
                                                         const std::string& AProtocolType,
                                                         const std::string& AnAdapterType, bool Connect) {
  if (LoggingProfile()) {
    TTetheringLog::Log(Format(LogGetConnectionTo, {AProfile.ToString(), AProtocolType, AnAdapterType}));
  }
  // An existing connection is reused whatever protocol and adapter types are asked for; the types
  // matter only when a new one is made.
  TTetheringConnection* connection = FindConnection(AProfile);
  if (connection == nullptr) {
    std::unique_ptr<TTetheringConnection> made = MakeConnection(AProfile, AProtocolType, AnAdapterType);
    connection = made.get();
    // Stored before connecting, so the entry stays in FConnections even when the connect below
    // fails.
    FConnections.emplace_back(AProfile, std::move(made));
  }
  TTetheringProtocol* protocol = connection->Protocol();
  // Connects only when asked, when there is a protocol and it is not already connected; a false
  // result from Connect reports the error and ends with EAbort.
  if (Connect && protocol != nullptr && !protocol->IsConnected() && !protocol->Connect(*connection)) {
    DoCommError(AProfile);
    throw EAbort();
  }
  if (LoggingProfile()) {
    TTetheringLog::Log(Format(LogGetConnectionToResult, {AProfile.ToString(), AProtocolType, AnAdapterType,
                                                         connection->ConnectionString()}));
  }
  return *connection;
}

std::unique_ptr<TTetheringConnection> TTetheringProfile::MakeConnection(const TTetheringProfileInfo& AProfile,
                                                                        const std::string& AProtocolType,
                                                                        const std::string& AnAdapterType) {
  // Checks run in this order: no allowed connections, then exactly one of the two types given (for
  // example ("P","") raises SNeedProtocolAndAdapter), then a given pair this profile does not
  // implement, then a missing manager.
  if (AProfile.AllowedConnections.empty()) RaiseFor(SNoAvailableConnections, AProfile);
  if (AProtocolType.empty() != AnAdapterType.empty()) RaiseFor(SNeedProtocolAndAdapter, AProfile);
  if (!AProtocolType.empty() && !CheckProtocolAdapter(AProtocolType, AnAdapterType)) {
    RaiseFor(SNoAvailableConnections, AProfile);
  }
  if (FManager == nullptr) throw ETetheringException(std::string(SManagerNotAssigned));

  // With empty types any allowed connection whose pair this profile implements qualifies;
  // otherwise only the exact pair requested.
  const TTetheringAllowedConnection* match = ChooseConnection(
      TTetheringManagerInfoHelper::SplitArray(FManager->AllowedAdapters()), AProfile,
      [&](const TTetheringAllowedConnection& c) {
        if (AProtocolType.empty()) return CheckProtocolAdapter(c.ProtocolType, c.AdapterType);
        return c.ProtocolType == AProtocolType && c.AdapterType == AnAdapterType;
      });
  if (match == nullptr) RaiseFor(SNoAvailableConnections, AProfile);

  // If no protocol can be made below, RaiseFor throws and this unique_ptr frees the connection.
  auto connection = std::make_unique<TTetheringConnection>(match->Connection, match->ProtocolType);
  // A client-role protocol takes its channels from its adapter, so without
  // the adapter of the chosen type there is no connection to make.
  TTetheringAdapter* adapter = GetAdapter(match->AdapterType);
  std::unique_ptr<TTetheringProtocol> protocol;
  // A missing adapter, a null result and an exception from the registry all end in
  // SCantGetConnection.
  try {
    if (adapter != nullptr) {
      protocol = TTetheringProtocols::GetProtocolInstance(this, match->ProtocolType, adapter, true);
    }
  } catch (const std::exception&) {
    protocol.reset();
  }
  if (!protocol) RaiseFor(SCantGetConnection, AProfile);
  connection->SetProtocol(std::move(protocol));
  return connection;
}

void TTetheringProfile::SendCommand(TTetheringConnection& AConnection, const TTetheringCommand& ACommand) {
  DoSendCommand(AConnection, ACommand);
}

void TTetheringProfile::SendCommand(const TTetheringProfileInfo& AProfile, const TTetheringCommand& ACommand) {
  // Empty types let MakeConnection choose; the connection's lock is taken only after it is found
  // or made and connected.
  TTetheringConnection& connection = GetConnectionTo(AProfile, "", "", true);
  std::scoped_lock lock(connection.Lock());
  DoSendCommand(connection, ACommand);
}

TTetheringCommand TTetheringProfile::ReceiveCommand(TTetheringConnection& AConnection) {
  return DoReceiveCommand(AConnection);
}

TTetheringCommand TTetheringProfile::ReceiveCommand(const TTetheringProfileInfo& AProfile) {
  TTetheringConnection& connection = GetConnectionTo(AProfile, "", "", true);
  std::scoped_lock lock(connection.Lock());
  return DoReceiveCommand(connection);
}

TTetheringCommand TTetheringProfile::SendCommandWithResponse(TTetheringConnection& AConnection,
                                                             const TTetheringCommand& ACommand) {
  return DoSendCommandWithResponse(AConnection, ACommand);
}

TTetheringCommand TTetheringProfile::SendCommandWithResponse(const TTetheringProfileInfo& AProfile,
                                                             const TTetheringCommand& ACommand) {
  TTetheringConnection& connection = GetConnectionTo(AProfile, "", "", true);
  std::scoped_lock lock(connection.Lock());
  return DoSendCommandWithResponse(connection, ACommand);
}

void TTetheringProfile::DoSendCommand(TTetheringConnection& AConnection, const TTetheringCommand& ACommand) {
  TTetheringProtocol* protocol = AConnection.Protocol();
  // Without a protocol nothing is sent and nothing is reported.
  if (protocol == nullptr) return;
  try {
    protocol->SendData(ACommand.ToBytes());
  } catch (const std::exception&) {
    // The failing connection is mapped back to its remote profile for the error report.
    DoCommError(FindProfileFromConnection(AConnection));
  }
}

TTetheringCommand TTetheringProfile::DoReceiveCommand(TTetheringConnection& AConnection) {
  TTetheringProtocol* protocol = AConnection.Protocol();
  if (protocol != nullptr) {
    try {
      return TTetheringCommand(protocol->ReceiveData());
    } catch (const std::exception&) {
      DoCommError(FindProfileFromConnection(AConnection));
    }
  }
  // Reached when the connection has no protocol or receiving threw.
  return TTetheringCommand(std::string(kErrorCommand), FVersion);
}

TTetheringCommand TTetheringProfile::DoSendCommandWithResponse(TTetheringConnection& AConnection,
                                                               const TTetheringCommand& ACommand) {
  // Goes through the connection overloads, which take no lock, so the profile overload can hold
  // the connection's lock around both steps; overridden DoSendCommand and DoReceiveCommand still
  // apply.
  SendCommand(AConnection, ACommand);
  return ReceiveCommand(AConnection);
}

}  // namespace tether
