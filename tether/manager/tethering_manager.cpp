/*
 * Implements the tethering manager. It owns one adapter per allowed type, tracks the profiles
 * registered with it, and keeps the remote-manager, remote-profile and paired-manager lists that
 * adapter callbacks fill. Enabling starts the adapters' listening and then the profiles'
 * communication; disabling stops the profiles first and then the adapters. Adapter threads report
 * through the Do… methods, which update each list under that list's own lock and raise events
 * through RaiseEvent only after those locks are released. The identifier is made lazily at the
 * first adapter registration, taken from application storage when OnRequestStorage supplies one.
 */
#include "tether/manager/tethering_manager.h"

#include <algorithm>
#include <utility>

#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/adapter_registry.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_profile.h"
#include "tether/platform/crypto_random.h"
#include "tether/platform/format.h"
#include "tether/platform/main_thread.h"

namespace tether {
namespace {

// Linear search with operator==. It is used for profile pointers and for group, text and
// adapter-type strings.
template <typename T>
bool Contains(const std::vector<T>& AList, const T& AValue) {
  return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

}  // namespace

// Text starts as the component name, and the allowed list holds only the network adapter type, so
// by default AutoCreateAdapters creates just that adapter.
TTetheringManager::TTetheringManager(TComponent* AOwner)
    : TComponent(AOwner), FText(Name()), FAllowedAdapters{std::string(AdapterNetwork)} {}

TTetheringManager::~TTetheringManager() {
  // Steps already posted to the main thread may run while the threads are joined below.
  *FAlive = false;
  // Stops the profiles' communication and the adapters' listening before the profiles are
  // detached. It does nothing if the manager is already disabled.
  SetEnabled(false);
  const std::vector<TTetheringProfile*> profiles = RegisteredProfiles();
  // Profiles are detached newest first from a snapshot, so the loop never walks the guarded list
  // while each profile is being detached.
  for (auto profile = profiles.rbegin(); profile != profiles.rend(); ++profile) (*profile)->SetManager(nullptr);
  while (!FAdapters.empty()) UnRegisterAdapter(FAdapters.back().get());
}

void TTetheringManager::SetName(const std::string& NewName) {
  // Text follows the name only while it still equals the old name. Example: name and text "M1",
  // renamed to "M2", gives text "M2"; a text of "Kiosk" stays as it is.
  if (FText == Name()) FText = NewName;
  TComponent::SetName(NewName);
}

std::string TTetheringManager::Password() const {
  std::scoped_lock lock(FSecretsLock);
  return FPassword;
}

void TTetheringManager::SetPassword(std::string Value) {
  std::scoped_lock lock(FSecretsLock);
  FPassword = std::move(Value);
}

// With SynchronizeEvents the call goes through Synchronize and the raising thread waits; otherwise
// it runs at once. Either way the call has finished on return, so callers may capture locals by
// reference.
void TTetheringManager::RaiseEvent(const std::function<void()>& ACall) const {
  if (FSynchronizeEvents) {
    Synchronize(ACall);
  } else {
    ACall();
  }
}

// --- Enabled and adapters ------------------------------------------------------

void TTetheringManager::SetEnabled(bool Value) {
  // Repeated values do nothing, so disabling twice does not stop the adapters again.
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (!Value) {
    for (TTetheringProfile* profile : RegisteredProfiles()) profile->StopCommunication();
    for (const auto& adapter : FAdapters) adapter->StopListening();
    return;
  }
  // The manager stays enabled only if at least one adapter listens. Each adapter that fails
  // reports InitAdapterError. If all fail, or there are no adapters, Enabled falls back to false
  // and no profile is started.
  bool anyListening = false;
  for (const auto& adapter : FAdapters) {
    if (adapter->StartListening()) {
      anyListening = true;
    } else if (OnError) {
      OnError(this, adapter.get(), TTetheringError::InitAdapterError);
    }
  }
  if (!anyListening) {
    FEnabled = false;
    return;
  }
  for (TTetheringProfile* profile : RegisteredProfiles()) profile->StartCommunication();
}

std::string TTetheringManager::AllowedAdapters() const {
  return TTetheringManagerInfoHelper::JoinArray(FAllowedAdapters);
}

void TTetheringManager::SetAllowedAdapters(const std::string& Value) {
  // Empty input means the network type alone. The comparison uses the joined form, so passing the
  // current list changes nothing.
  const std::string text = Value.empty() ? std::string(AdapterNetwork) : Value;
  if (text == AllowedAdapters()) return;
  std::string joined = text;
  // ListSeparator is turned into ManagerCommandSeparator before splitting, so both separators are
  // accepted.
  std::replace(joined.begin(), joined.end(), ListSeparator, ManagerCommandSeparator);
  // Before any adapter exists, only the list changes; adapters are created later by
  // AutoCreateAdapters.
  if (FAdapters.empty()) {
    FAllowedAdapters = TTetheringManagerInfoHelper::SplitArray(joined);
    return;
  }
  // Live adapters may not change type while the manager is enabled.
  if (FEnabled) throw ETetheringException(std::string(SCannotChangeAllowedAdapters));
  // With adapters but disabled, everything is rebuilt: every paired manager is unpaired newest
  // first, profiles drop their protocols, all adapters are freed, adapters are created for the new
  // list, and profiles set up their protocols again.
  const std::vector<TTetheringManagerInfo> paired = FPairedManagers.ToVector();
  for (auto manager = paired.rbegin(); manager != paired.rend(); ++manager) UnPairManager(*manager);
  for (TTetheringProfile* profile : RegisteredProfiles()) profile->ClearProtocols();
  while (!FAdapters.empty()) UnRegisterAdapter(FAdapters.back().get());
  FAllowedAdapters = TTetheringManagerInfoHelper::SplitArray(joined);
  AutoCreateAdapters();
  for (TTetheringProfile* profile : RegisteredProfiles()) profile->SetupProtocols();
}

bool TTetheringManager::AdapterAllowed(const std::string& AnAdapterType) const {
  // An empty allowed list allows every type.
  return FAllowedAdapters.empty() || Contains(FAllowedAdapters, AnAdapterType);
}

void TTetheringManager::AutoCreateAdapters() {
  // Runs only while no adapter exists, so adapters are created at the first profile registration
  // or after the allowed list is rebuilt.
  if (!FAdapters.empty()) return;
  for (const std::string& type : TTetheringAdapters::GetAdapterTypes()) {
    if (!AdapterAllowed(type)) continue;
    // A type whose factory returns null is skipped.
    if (std::unique_ptr<TTetheringAdapter> adapter = TTetheringAdapters::GetAdapterInstance(type)) {
      RegisterAdapter(std::move(adapter));
    }
  }
}

void TTetheringManager::RegisterAdapter(std::unique_ptr<TTetheringAdapter> AnAdapter) {
  // The first registration makes the identifier, so it exists before any adapter works.
  if (FIdentifier.empty()) MakeIdentifier();
  TTetheringAdapter& adapter = *AnAdapter;
  adapter.SetManager(this);
  FAdapters.push_back(std::move(AnAdapter));
  // Only an enabled manager starts the new adapter at once; otherwise SetEnabled(true) starts it
  // later.
  if (FEnabled && !adapter.StartListening() && OnError) OnError(this, &adapter, TTetheringError::InitAdapterError);
}

void TTetheringManager::UnRegisterAdapter(TTetheringAdapter* AnAdapter) {
  const auto found = std::find_if(FAdapters.begin(), FAdapters.end(),
                                  [AnAdapter](const auto& adapter) { return adapter.get() == AnAdapter; });
  if (found == FAdapters.end()) return;
  // Freed after leaving the list, so that nothing finds it while it stops.
  std::unique_ptr<TTetheringAdapter> adapter = std::move(*found);
  FAdapters.erase(found);
}

// Without storage, a fresh GUID is made. With storage, the identifier and the known manager tokens
// are read from it, and the storage is kept for later token saves.
void TTetheringManager::MakeIdentifier() {
  std::unique_ptr<TTetheringCustomStorage> storage;
  DoRequestStorage(storage);
  if (!storage) {
    FIdentifier = NewGuidString();
    return;
  }
  FStorage = std::move(storage);
  FIdentifier = FStorage->LoadManagerGUID();
  TStringList known;
  FStorage->LoadRemoteManagersGUIDs(known);
  std::scoped_lock lock(FSecretsLock);
  // Only the copy into FKnownManagers is locked; the storage reads happen before it, outside the
  // lock.
  FKnownManagers = known;
}

void TTetheringManager::DoRequestStorage(std::unique_ptr<TTetheringCustomStorage>& AStorage) {
  // Reset first, so a handler that leaves the pointer untouched means no storage.
  AStorage.reset();
  if (OnRequestStorage) OnRequestStorage(this, AStorage);
}

std::unique_ptr<TThreadTimer> TTetheringManager::GenerateTimer(uint32_t Timeout, TNotifyEvent AEvent) const {
  return std::make_unique<TThreadTimer>(Timeout, std::move(AEvent));
}

// --- Profiles ------------------------------------------------------------------

void TTetheringManager::RegisterProfile(TTetheringProfile* AProfile) {
  // A profile registered twice is ignored.
  if (Contains(RegisteredProfiles(), AProfile)) return;
  // Adapters are created before the profile joins the list.
  AutoCreateAdapters();
  std::scoped_lock lock(FProfilesLock);
  FRegisteredProfiles.push_back(AProfile);
}

void TTetheringManager::UnRegisterProfile(TTetheringProfile* AProfile) {
  std::scoped_lock lock(FProfilesLock);
  std::erase(FRegisteredProfiles, AProfile);
}

// Returns a copy taken under the lock, so callers iterate without holding it.
std::vector<TTetheringProfile*> TTetheringManager::RegisteredProfiles() const {
  std::scoped_lock lock(FProfilesLock);
  return FRegisteredProfiles;
}

// Searches a snapshot and returns null when no registered profile has that identifier.
TTetheringProfile* TTetheringManager::FindRegisteredProfile(const std::string& AProfileId) const {
  for (TTetheringProfile* profile : RegisteredProfiles()) {
    if (profile->Identifier() == AProfileId) return profile;
  }
  return nullptr;
}

bool TTetheringManager::IsCompatible(const std::vector<std::string>& AProfileGroups,
                                     const std::vector<std::string>& AProfileTexts) const {
  const std::vector<TTetheringProfile*> profiles = RegisteredProfiles();
  // Compatible when any local profile's non-empty group is among AProfileGroups, or its non-empty
  // text is among AProfileTexts. Example: local group "G" with groups {"G"} gives true; an empty
  // group never matches.
  return std::any_of(profiles.begin(), profiles.end(), [&](const TTetheringProfile* profile) {
    return (!profile->Group().empty() && Contains(AProfileGroups, profile->Group())) ||
           (!profile->Text().empty() && Contains(AProfileTexts, profile->Text()));
  });
}

std::string TTetheringManager::ProfileInfoToString(const TTetheringProfileInfo& AProfileInfo) {
  return AProfileInfo.ToString();
}

TTetheringProfileInfo TTetheringManager::StringToProfileInfo(const std::string& AText) {
  TTetheringProfileInfo info;
  info.FromString(AText);
  return info;
}

// --- Discovery -----------------------------------------------------------------

void TTetheringManager::CheckEnabled() const {
  if (!FEnabled) throw ETetheringException(Format(SManagerDisabled, {FIdentifier}));
}

void TTetheringManager::DiscoverWith(const std::vector<std::string>& AProfileGroups,
                                     const std::vector<std::string>& AProfileTexts, const uint32_t* Timeout,
                                     const std::vector<std::string>& ATargetList) {
  CheckEnabled();
  for (const auto& adapter : FAdapters) {
    // A null Timeout means each adapter's own automatic timeout. Every adapter gets the same
    // targets and filters.
    adapter->StartManagersDiscovery(Timeout != nullptr ? *Timeout : adapter->GetAutomaticTimeout(), ATargetList,
                                    AProfileGroups, AProfileTexts);
  }
}

void TTetheringManager::DiscoverManagers(uint32_t Timeout, const std::string& ATarget) {
  DiscoverWith({}, {}, &Timeout, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::DiscoverManagers(const std::string& ATarget) {
  DiscoverWith({}, {}, nullptr, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::DiscoverManagers(uint32_t Timeout, const std::vector<std::string>& ATargetList) {
  DiscoverWith({}, {}, &Timeout, ATargetList);
}

void TTetheringManager::DiscoverManagers(const std::vector<std::string>& ATargetList) {
  DiscoverWith({}, {}, nullptr, ATargetList);
}

void TTetheringManager::DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                                 const std::vector<std::string>& AProfileTexts, uint32_t Timeout,
                                                 const std::string& ATarget) {
  DiscoverWith(AProfileGroups, AProfileTexts, &Timeout, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                                 const std::vector<std::string>& AProfileTexts,
                                                 const std::string& ATarget) {
  DiscoverWith(AProfileGroups, AProfileTexts, nullptr, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                                 const std::vector<std::string>& AProfileTexts, uint32_t Timeout,
                                                 const std::vector<std::string>& ATargetList) {
  DiscoverWith(AProfileGroups, AProfileTexts, &Timeout, ATargetList);
}

void TTetheringManager::DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                                 const std::vector<std::string>& AProfileTexts,
                                                 const std::vector<std::string>& ATargetList) {
  DiscoverWith(AProfileGroups, AProfileTexts, nullptr, ATargetList);
}

void TTetheringManager::CancelDiscoverManagers() {
  for (const auto& adapter : FAdapters) adapter->CancelManagersDiscovery();
}

void TTetheringManager::DiscoverProfiles(const TTetheringManagerInfo& ARemoteManager, uint32_t Timeout) {
  // A record without an adapter, such as the empty one FindPairedManager returns, is ignored.
  if (ARemoteManager.Adapter != nullptr) ARemoteManager.Adapter->StartProfilesDiscovery(ARemoteManager, Timeout);
}

void TTetheringManager::CancelDiscoverProfiles(const TTetheringManagerInfo& ARemoteManager) {
  if (ARemoteManager.Adapter != nullptr) ARemoteManager.Adapter->CancelProfilesDiscovery(ARemoteManager);
}

void TTetheringManager::DoEndManagersDiscovery(const TTetheringManagerInfoList& ARemoteManagers) {
  // The list is merged before the event, so handlers already find these managers in
  // RemoteManagers.
  RegisterManagers(ARemoteManagers);
  if (OnEndManagersDiscovery) RaiseEvent([&] { OnEndManagersDiscovery(this, ARemoteManagers); });
}

void TTetheringManager::RegisterManagers(const TTetheringManagerInfoList& ARemoteManagers) {
  const std::vector<TTetheringManagerInfo> incoming = ARemoteManagers.ToVector();
  // The incoming list is read into a vector before FRemoteManagers is locked.
  std::scoped_lock lock(FRemoteManagers);
  for (const TTetheringManagerInfo& manager : incoming) {
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteManagers, manager.ManagerIdentifier);
    // New identifiers are appended; a known identifier's stored record is replaced by its merge
    // with the incoming one.
    if (index < 0) {
      FRemoteManagers.Add(manager);
    } else {
      TTetheringManagerInfo& stored = FRemoteManagers[static_cast<std::size_t>(index)];
      stored = TTetheringManagerInfoHelper::MergeManagerInfo(stored, manager);
    }
  }
}

void TTetheringManager::DoNewManager(const TTetheringManagerInfo& AManager) {
  TTetheringManagerInfo stored = AManager;
  {
    std::scoped_lock lock(FRemoteManagers);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteManagers, AManager.ManagerIdentifier);
    if (index < 0) {
      FRemoteManagers.Add(AManager);
    } else {
      TTetheringManagerInfo& known = FRemoteManagers[static_cast<std::size_t>(index)];
      // The event gets the merged record, copied while the lock is held and captured by value.
      stored = known = TTetheringManagerInfoHelper::MergeManagerInfo(known, AManager);
    }
  }
  if (OnNewManager) RaiseEvent([this, stored] { OnNewManager(this, stored); });
}

void TTetheringManager::DoEndProfilesDiscovery(const TTetheringProfileInfoList* ARemoteProfiles) {
  if (ARemoteProfiles != nullptr) {
    RegisterProfiles(*ARemoteProfiles);
    // While auto-connecting, a non-empty profile list continues the auto-connect instead of
    // raising OnEndProfilesDiscovery.
    if (AutoConnecting() && !ARemoteProfiles->IsEmpty()) {
      ContinueAutoConnect(*ARemoteProfiles);
      return;
    }
  }
  if (!OnEndProfilesDiscovery) return;
  // A timed-out request still raises the event, with an empty list.
  const TTetheringProfileInfoList none;
  const TTetheringProfileInfoList& profiles = ARemoteProfiles != nullptr ? *ARemoteProfiles : none;
  RaiseEvent([&] { OnEndProfilesDiscovery(this, profiles); });
}

void TTetheringManager::RegisterProfiles(const TTetheringProfileInfoList& ARemoteProfiles) {
  const std::vector<TTetheringProfileInfo> incoming = ARemoteProfiles.ToVector();
  std::scoped_lock lock(FRemoteProfiles);
  for (const TTetheringProfileInfo& profile : incoming) {
    // A profile with the same manager and profile identifiers is deleted and the new one appended,
    // so an updated profile moves to the end.
    for (std::size_t i = 0; i < FRemoteProfiles.Count(); ++i) {
      const TTetheringProfileInfo& known = FRemoteProfiles[i];
      if (known.ManagerIdentifier == profile.ManagerIdentifier &&
          known.ProfileIdentifier == profile.ProfileIdentifier) {
        FRemoteProfiles.Delete(i);
        break;
      }
    }
    FRemoteProfiles.Add(profile);
  }
}

void TTetheringManager::DoRemoteManagerShutdown(const std::string& AManagerIdentifier) {
  bool paired = false;
  {
    std::scoped_lock lock(FPairedManagers);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FPairedManagers, AManagerIdentifier);
    // Profiles are dropped only when the manager was paired; the manager leaves RemoteManagers in
    // either case.
    paired = index >= 0;
    if (paired) FPairedManagers.Delete(static_cast<std::size_t>(index));
  }
  std::vector<TTetheringProfileInfo> gone;
  if (paired) {
    std::scoped_lock lock(FRemoteProfiles);
    // Walks backwards so each Delete leaves the indexes still to be visited unchanged.
    for (std::size_t i = FRemoteProfiles.Count(); i-- > 0;) {
      if (FRemoteProfiles[i].ManagerIdentifier != AManagerIdentifier) continue;
      gone.push_back(FRemoteProfiles[i]);
      FRemoteProfiles.Delete(i);
    }
  }
  {
    std::scoped_lock lock(FRemoteManagers);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteManagers, AManagerIdentifier);
    if (index >= 0) FRemoteManagers.Delete(static_cast<std::size_t>(index));
  }
  // Profiles are told after the locks are released: they raise their own events.
  const std::vector<TTetheringProfile*> locals = RegisteredProfiles();
  for (const TTetheringProfileInfo& profile : gone) {
    for (TTetheringProfile* local : locals) local->Disconnect(profile);
  }
  if (OnRemoteManagerShutdown) {
    RaiseEvent([this, AManagerIdentifier] { OnRemoteManagerShutdown(this, AManagerIdentifier); });
  }
}

// --- Notifications and communication errors ------------------------------------------

void TTetheringManager::SendNotification(const std::string& AManagerId, const std::string& AProfileId,
                                         const std::string& ANotification, const std::string& Data) {
  if (AManagerId == FIdentifier) {
    // A local profile needs no trip through our own listener.
    DoRequestedNotification(AProfileId, ANotification, Data);
    return;
  }
  const TTetheringManagerInfo manager = FindPairedManager(AManagerId);
  // An unpaired manager gets nothing, and no error is reported.
  if (manager.Adapter == nullptr) return;
  try {
    manager.Adapter->SendNotification(manager, AProfileId, ANotification, Data);
  } catch (const std::exception&) {
    // The failure is reported for the remote profile; an unknown profile yields an empty profile
    // info.
    DoCommError(FindRemoteProfile(AManagerId, AProfileId));
  }
}

void TTetheringManager::DoRequestedNotification(const std::string& AProfileId, const std::string& ANotification,
                                                const std::string& Data) {
  if (TTetheringProfile* profile = FindRegisteredProfile(AProfileId)) profile->Notify(ANotification, Data);
}

void TTetheringManager::DoCommError(const TTetheringProfileInfo& AProfile) {
  const TTetheringManagerInfo manager = FindPairedManager(AProfile.ManagerIdentifier);
  const bool paired = manager.Adapter != nullptr;
  // Without a handler, the pairing is dropped at once on the current thread.
  if (!OnCommError) {
    if (paired) UnPairLocally(manager.ManagerIdentifier);
    return;
  }
  // Posted even from the main thread: the failing operation finishes before
  // the application hears of it.
  Post([this, alive = FAlive, manager, paired, AProfile] {
    // alive is a shared copy of FAlive, so a step that runs after destruction sees false and
    // returns without touching the manager.
    if (!*alive) return;
    if (paired) UnPairLocally(manager.ManagerIdentifier);
    if (OnCommError) OnCommError(this, manager, AProfile);
  });
}

TTetheringManagerInfo TTetheringManager::FindPairedManager(const std::string& AManagerIdentifier) const {
  std::scoped_lock lock(FPairedManagers);
  const int index = TTetheringManagerInfoHelper::FindManagerIndex(FPairedManagers, AManagerIdentifier);
  // An empty record with a null Adapter stands for "not paired"; callers test Adapter.
  return index >= 0 ? FPairedManagers[static_cast<std::size_t>(index)] : TTetheringManagerInfo{};
}

TTetheringProfileInfo TTetheringManager::FindRemoteProfile(const std::string& AManagerId,
                                                           const std::string& AProfileId) const {
  std::scoped_lock lock(FRemoteProfiles);
  for (std::size_t i = 0; i < FRemoteProfiles.Count(); ++i) {
    const TTetheringProfileInfo& profile = FRemoteProfiles[i];
    if (profile.ManagerIdentifier == AManagerId && profile.ProfileIdentifier == AProfileId) return profile;
  }
  // An empty info when no remote profile matches both identifiers.
  return {};
}

}  // namespace tether
