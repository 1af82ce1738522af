#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tether/manager/manager_events.h"
#include "tether/manager/manager_info.h"
#include "tether/manager/profile_info.h"
#include "tether/manager/tethering_custom_storage.h"
#include "tether/manager/thread_timer.h"
#include "tether/platform/component.h"
#include "tether/platform/string_list.h"

namespace tether {

class TTetheringAdapter;
class TTetheringProfile;

// The component through which an application takes part in tethering. It runs
// one adapter per allowed adapter type, finds other managers, pairs with them
// and keeps what it learnt of them and their profiles.
//
// Thread-safety: application operations, property writes, Create and Destroy
// belong to the main thread. Adapters and their threads enter through the Do…
// entry points, the pairing checks and the token operations, from their own
// threads. Each info list carries its own lock; FSecretsLock guards the known
// managers and the offered passwords. No lock is held while an event runs.
//
// Events run on the main thread (the raising thread waits) when
// SynchronizeEvents is true, on the raising thread otherwise. OnCommError is
// always posted to the main thread; OnError and OnRequestStorage run on the
// caller's thread.
class TTetheringManager : public TComponent {
 public:
  explicit TTetheringManager(TComponent* AOwner = nullptr);
  ~TTetheringManager() override;

  // --- Discovery; each raises "Manager %s is disabled" while disabled. An
  // empty target list lets every adapter use its default destinations.
  void DiscoverManagers(uint32_t Timeout, const std::string& ATarget);
  void DiscoverManagers(const std::string& ATarget = "");
  void DiscoverManagers(uint32_t Timeout, const std::vector<std::string>& ATargetList);
  void DiscoverManagers(const std::vector<std::string>& ATargetList);
  void DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                const std::vector<std::string>& AProfileTexts, uint32_t Timeout,
                                const std::string& ATarget);
  void DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                const std::vector<std::string>& AProfileTexts, const std::string& ATarget);
  void DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                const std::vector<std::string>& AProfileTexts, uint32_t Timeout,
                                const std::vector<std::string>& ATargetList);
  void DiscoverManagersFiltered(const std::vector<std::string>& AProfileGroups,
                                const std::vector<std::string>& AProfileTexts,
                                const std::vector<std::string>& ATargetList);
  void CancelDiscoverManagers();
  // Through the adapter recorded in ARemoteManager; nothing without one.
  void DiscoverProfiles(const TTetheringManagerInfo& ARemoteManager, uint32_t Timeout);
  void CancelDiscoverProfiles(const TTetheringManagerInfo& ARemoteManager);

  // --- Pairing.
  // Nothing when already paired or when the record has no adapter; a send
  // failure reaches the caller.
  void PairManager(const TTetheringManagerInfo& ARemoteManager);
  void UnPairManager(const TTetheringManagerInfo& ARemoteManager);
  void UnPairManager(const std::string& ARemoteManagerIdentifier);
  // Discovers the managers whose profiles share a group or text with ours,
  // pairs with them and connects profiles of equal group.
  void AutoConnect(uint32_t Timeout, const std::string& ATarget);
  void AutoConnect(const std::string& ATarget = "");
  void AutoConnect(uint32_t Timeout, const std::vector<std::string>& ATargetList);
  void AutoConnect(const std::vector<std::string>& ATargetList);

  // --- Profiles and notifications.
  void RegisterProfile(TTetheringProfile* AProfile);
  void UnRegisterProfile(TTetheringProfile* AProfile);
  TTetheringProfile* FindRegisteredProfile(const std::string& AProfileId) const;
  // To a profile of a paired manager, or to a local profile when AManagerId
  // is ours. Failures are reported through the communication-error handling.
  void SendNotification(const std::string& AManagerId, const std::string& AProfileId,
                        const std::string& ANotification, const std::string& Data);

  // --- Properties.
  std::string Password() const;
  void SetPassword(std::string Value);
  const std::string& Text() const { return FText; }
  void SetText(std::string Value) { FText = std::move(Value); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The allowed adapter types joined with "|".
  std::string AllowedAdapters() const;
  // "|" and ";" both separate; empty stands for "Network". Raises
  // "Cannot change AllowedAdapters, Manager already started." while adapters
  // exist and the manager is enabled.
  void SetAllowedAdapters(const std::string& Value);
  bool SynchronizeEvents() const { return FSynchronizeEvents; }
  void SetSynchronizeEvents(bool Value) { FSynchronizeEvents = Value; }
  const std::string& Identifier() const { return FIdentifier; }
  int32_t Version() const { return FVersion; }
  const std::vector<std::unique_ptr<TTetheringAdapter>>& Adapters() const { return FAdapters; }
  // A snapshot: adapters' threads read the list while the application attaches profiles.
  std::vector<TTetheringProfile*> RegisteredProfiles() const;
  TTetheringManagerInfoList& RemoteManagers() { return FRemoteManagers; }
  TTetheringProfileInfoList& RemoteProfiles() { return FRemoteProfiles; }
  TTetheringManagerInfoList& PairedManagers() { return FPairedManagers; }
  const TTetheringManagerInfoList& PairedManagers() const { return FPairedManagers; }
  const TTetheringProfileInfoList& RemoteProfiles() const { return FRemoteProfiles; }
  // A snapshot of the "identifier=token" lines.
  TStringList KnownManagers() const;
  bool AutoConnecting() const;
  TTetheringCustomStorage* Storage() const { return FStorage.get(); }

  void SetName(const std::string& NewName) override;

  // Text form of profile infos, as they travel in profile lists.
  static std::string ProfileInfoToString(const TTetheringProfileInfo& AProfileInfo);
  static TTetheringProfileInfo StringToProfileInfo(const std::string& AText);

  TTetheringEndManagersDiscoveryEvent OnEndManagersDiscovery;
  TTetheringEndProfilesDiscoveryEvent OnEndProfilesDiscovery;
  TNotifyEvent OnEndAutoConnect;
  TTetheringRequestManagerPasswordEvent OnRequestManagerPassword;
  TTetheringManagerPairedEvent OnPairedToRemote;
  TTetheringManagerPairedEvent OnPairedFromLocal;
  TTetheringErrorAuthEvent OnAuthErrorFromLocal;
  TTetheringErrorAuthEvent OnAuthErrorFromRemote;
  TTetheringNewManagerEvent OnNewManager;
  TTetheringUnPairManagerEvent OnUnPairManager;
  TTetheringRemoteManagerShutdownEvent OnRemoteManagerShutdown;
  TTetheringOnRequestStorage OnRequestStorage;
  TTetheringNotifyErrorEvent OnError;
  TTetheringNotifyCommErrorEvent OnCommError;

  // --- Entry points of adapters, their threads and profiles.
  bool AdapterAllowed(const std::string& AnAdapterType) const;
  void DoEndManagersDiscovery(const TTetheringManagerInfoList& ARemoteManagers);
  // ARemoteProfiles is null when the request timed out.
  void DoEndProfilesDiscovery(const TTetheringProfileInfoList* ARemoteProfiles);
  void DoNewManager(const TTetheringManagerInfo& AManager);
  void DoRemoteManagerShutdown(const std::string& AManagerIdentifier);
  void DoRequestedNotification(const std::string& AProfileId, const std::string& ANotification,
                               const std::string& Data);
  void DoCommError(const TTetheringProfileInfo& AProfile);
  bool IsCompatible(const std::vector<std::string>& AProfileGroups,
                    const std::vector<std::string>& AProfileTexts) const;
  std::unique_ptr<TThreadTimer> GenerateTimer(uint32_t Timeout, TNotifyEvent AEvent) const;

  void DoRequestManagerPassword(const std::string& ARemoteIdentifier, std::string& Password);
  bool CheckPassword(const std::string& APassword, const std::string& Seed) const;
  std::string GenerateToken(const std::string& AManager, const std::string& Seed) const;
  bool CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token) const;
  void SaveTokenFromLocal(const std::string& AManager, const std::string& Seed);
  void SaveTokenFromRemote(const std::string& AManager, const std::string& Seed);
  void DoPairedToRemote(const TTetheringManagerInfo& AManagerInfo);
  void DoPairedFromLocal(const TTetheringManagerInfo& AManagerInfo);
  void DoAuthErrorFromLocal(const std::string& AManagerIdentifier);
  void DoAuthErrorFromRemote(const std::string& AManagerIdentifier);
  void DoUnPairManager(const TTetheringManagerInfo& AManager);
  void DoEndAutoConnectDiscover(const TTetheringManagerInfoList& ARemoteManagers);
  void DoRequestStorage(std::unique_ptr<TTetheringCustomStorage>& AStorage);
  // A manager's auto-connect entry is done (its pairing connection went back
  // to waiting); ends the auto-connect when none is left.
  void AutoConnectManagerDone(const std::string& AManagerIdentifier);

 protected:
  void RegisterAdapter(std::unique_ptr<TTetheringAdapter> AnAdapter);
  void UnRegisterAdapter(TTetheringAdapter* AnAdapter);
  void AutoCreateAdapters();

 private:
  void DiscoverWith(const std::vector<std::string>& AProfileGroups, const std::vector<std::string>& AProfileTexts,
                    const uint32_t* Timeout, const std::vector<std::string>& ATargetList);
  void AutoConnectWith(const uint32_t* Timeout, const std::vector<std::string>& ATargetList);
  void CheckEnabled() const;
  void MakeIdentifier();
  void StartAdapter(TTetheringAdapter& AnAdapter);
  void RegisterManagers(const TTetheringManagerInfoList& ARemoteManagers);
  void RegisterProfiles(const TTetheringProfileInfoList& ARemoteProfiles);
  void ContinueAutoConnect(const TTetheringProfileInfoList& ARemoteProfiles);
  void ConnectAutoProfiles(const TTetheringProfileInfoList& ARemoteProfiles);
  // Removes the auto-connect entry of that manager; true when the run ended.
  bool RemoveAutoManager(const std::string& AManagerIdentifier);
  void PairedWith(const TTetheringManagerInfo& AManagerInfo);
  // What a failed pairing undoes, on either side.
  void AuthFailedWith(const std::string& AManagerIdentifier);
  void UnPairLocally(const std::string& AManagerIdentifier);
  void ForgetToken(const std::string& AManagerIdentifier);
  void StoreToken(const std::string& AManagerIdentifier, const std::string& AToken);
  void SaveKnownManagers();
  TTetheringManagerInfo FindPairedManager(const std::string& AManagerIdentifier) const;
  TTetheringProfileInfo FindRemoteProfile(const std::string& AManagerId, const std::string& AProfileId) const;
  // Runs an event as SynchronizeEvents says.
  void RaiseEvent(const std::function<void()>& ACall) const;
  void RaiseEndAutoConnect();

  TTetheringProfileInfoList FRemoteProfiles;
  TTetheringManagerInfoList FRemoteManagers;
  TTetheringManagerInfoList FRemoteAutoManagers;  // used under its own lock only
  TTetheringManagerInfoList FPairedManagers;
  TStringList FKnownManagers;  // "identifier=token"; guarded by FSecretsLock
  std::string FIdentifier;
  std::string FText;
  int32_t FVersion = 1;
  mutable std::mutex FProfilesLock;                     // guards FRegisteredProfiles
  std::vector<TTetheringProfile*> FRegisteredProfiles;  // not owned
  std::vector<std::unique_ptr<TTetheringAdapter>> FAdapters;
  std::string FPassword;  // written by the application before pairing runs
  std::unique_ptr<TTetheringCustomStorage> FStorage;
  std::map<std::string, std::string> FTempPasswords;  // guarded by FSecretsLock
  bool FAutoConnect = false;                          // guarded by FRemoteAutoManagers' lock
  std::atomic<bool> FEnabled{true};  // read by the adapters' threads
  std::vector<std::string> FAllowedAdapters;
  std::atomic<bool> FSynchronizeEvents{true};
  mutable std::recursive_mutex FSecretsLock;  // guards FKnownManagers, FTempPasswords, FPassword
  // Cleared when the manager goes; steps posted to the main thread look at
  // it there before they touch the manager.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace tether
