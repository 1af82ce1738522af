// Pairing, tokens and auto-connect: the manager's side of the pairing
// exchange that the communication threads carry.

#include <algorithm>
#include <utility>

#include "tether/consts.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_manager.h"
#include "tether/manager/tethering_profile.h"
#include "tether/platform/sha1.h"

namespace tether {
namespace {

// The time a pairing leaves the paired manager to send its profile list.
constexpr uint32_t PairedProfilesTimeoutMs = 5000;

// Tokens and password proofs are SHA-1 hex digests of a secret with the seed appended.
std::string Digest(const std::string& AText) { return Sha1Hex(AText); }

}  // namespace

// --- Application operations ------------------------------------------------------

void TTetheringManager::PairManager(const TTetheringManagerInfo& ARemoteManager) {
  // A paired record that carries an adapter means the manager is already paired, so nothing is
  // sent. An info without an adapter cannot be paired.
  if (FindPairedManager(ARemoteManager.ManagerIdentifier).Adapter != nullptr) return;
  if (ARemoteManager.Adapter != nullptr) ARemoteManager.Adapter->PairManager(ARemoteManager);
}

void TTetheringManager::UnPairManager(const TTetheringManagerInfo& ARemoteManager) {
  // Without the adapter that found the manager, nothing is sent to it and the local pairing and
  // token are kept.
  if (ARemoteManager.Adapter == nullptr) return;
  ARemoteManager.Adapter->UnPairManager(ARemoteManager);
  UnPairLocally(ARemoteManager.ManagerIdentifier);
}

void TTetheringManager::UnPairManager(const std::string& ARemoteManagerIdentifier) {
  // The adapter is taken from the paired list, not from any discovered record.
  UnPairManager(FindPairedManager(ARemoteManagerIdentifier));
}

void TTetheringManager::UnPairLocally(const std::string& AManagerIdentifier) {
  bool paired = false;
  {
    // The lock is released before the profiles disconnect, so their work does not run under the
    // paired-list lock.
    std::scoped_lock lock(FPairedManagers);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FPairedManagers, AManagerIdentifier);
    paired = index >= 0;
    if (paired) FPairedManagers.Delete(static_cast<std::size_t>(index));
  }
  if (paired) {
    const std::vector<TTetheringProfile*> profiles = RegisteredProfiles();
    // Profiles disconnect in reverse order of registration.
    for (auto profile = profiles.rbegin(); profile != profiles.rend(); ++profile) {
      (*profile)->DisconnectFromManager(AManagerIdentifier);
    }
  }
  // The token is dropped even when the manager was not in the paired list, so the next pairing
  // with it must go through a password.
  ForgetToken(AManagerIdentifier);
}

// --- Passwords and tokens ------------------------------------------------------------

TStringList TTetheringManager::KnownManagers() const {
  std::scoped_lock lock(FSecretsLock);
  // Returns a copy, so callers and the storage can use it without holding FSecretsLock.
  return FKnownManagers;
}

void TTetheringManager::DoRequestManagerPassword(const std::string& ARemoteIdentifier, std::string& Password) {
  // The manager's own password is the default offer. It is kept per remote identifier until
  // SaveTokenFromRemote turns it into a token.
  Password = this->Password();
  if (OnRequestManagerPassword) {
    std::string offered = Password;
    // The handler edits a local copy, and Password is only written after RaiseEvent returns.
    RaiseEvent([&] { OnRequestManagerPassword(this, ARemoteIdentifier, offered); });
    Password = offered;
  }
  std::scoped_lock lock(FSecretsLock);
  FTempPasswords[ARemoteIdentifier] = Password;
}

bool TTetheringManager::CheckPassword(const std::string& APassword, const std::string& Seed) const {
  // APassword must equal the digest of this manager's password followed by Seed. The comparison
  // takes constant time.
  return ConstantTimeEquals(Digest(Password() + Seed), APassword);
}

std::string TTetheringManager::GenerateToken(const std::string& AManager, const std::string& Seed) const {
  std::scoped_lock lock(FSecretsLock);
  // FKnownManagers holds entries of the form identifier, separator, token, and IndexOfName finds
  // them by identifier. An unknown manager gets an empty token.
  const int index = FKnownManagers.IndexOfName(AManager);
  return index >= 0 ? Digest(FKnownManagers.ValueFromIndex(index) + Seed) : std::string();
}

bool TTetheringManager::CheckToken(const std::string& AManager, const std::string& Seed,
                                   const std::string& Token) const {
  const std::string expected = GenerateToken(AManager, Seed);
  // An unknown manager is rejected even when Token is empty too.
  return !expected.empty() && ConstantTimeEquals(expected, Token);
}

void TTetheringManager::SaveTokenFromLocal(const std::string& AManager, const std::string& Seed) {
  // The token stored for AManager is the digest of this manager's own password and the seed.
  StoreToken(AManager, Digest(Password() + Seed));
}

void TTetheringManager::SaveTokenFromRemote(const std::string& AManager, const std::string& Seed) {
  std::string offered;
  {
    std::scoped_lock lock(FSecretsLock);
    const auto found = FTempPasswords.find(AManager);
    // No password was offered: a responder without one, or a pairing by token.
    if (found == FTempPasswords.end()) return;
    // The password is moved out and its entry erased, so each offered password yields at most one
    // token.
    offered = std::move(found->second);
    FTempPasswords.erase(found);
  }
  StoreToken(AManager, Digest(offered + Seed));
}

void TTetheringManager::StoreToken(const std::string& AManagerIdentifier, const std::string& AToken) {
  {
    std::scoped_lock lock(FSecretsLock);
    const int index = FKnownManagers.IndexOfName(AManagerIdentifier);
    // Any old entry is removed first, so there is one entry per identifier.
    if (index >= 0) FKnownManagers.Delete(index);
    FKnownManagers.Add(AManagerIdentifier + KnownManagerSeparator + AToken);
  }
  // Saving happens outside the lock, because KnownManagers takes FSecretsLock again.
  SaveKnownManagers();
}

void TTetheringManager::ForgetToken(const std::string& AManagerIdentifier) {
  {
    std::scoped_lock lock(FSecretsLock);
    const int index = FKnownManagers.IndexOfName(AManagerIdentifier);
    // An unknown manager changes nothing and triggers no save.
    if (index < 0) return;
    FKnownManagers.Delete(index);
  }
  SaveKnownManagers();
}

void TTetheringManager::SaveKnownManagers() {
  // Without a storage, known managers and their tokens live only in memory.
  if (FStorage) FStorage->SaveRemoteManagersGUIDs(KnownManagers());
}

// --- Outcomes of a pairing ---------------------------------------------------------------

void TTetheringManager::PairedWith(const TTetheringManagerInfo& AManagerInfo) {
  {
    std::scoped_lock lock(FPairedManagers);
    // A duplicate identifier is not added again, and the first record stays.
    if (TTetheringManagerInfoHelper::FindManagerIndex(FPairedManagers, AManagerInfo.ManagerIdentifier) < 0) {
      FPairedManagers.Add(AManagerInfo);
    }
  }
  try {
    // The paired manager is given 5000 ms to send its profile list. An exception while requesting
    // it leaves the pairing in place.
    DiscoverProfiles(AManagerInfo, PairedProfilesTimeoutMs);
  } catch (const std::exception&) {
    // The profile timer reports the missing list; the pairing stands.
  }
}

void TTetheringManager::DoPairedToRemote(const TTetheringManagerInfo& AManagerInfo) {
  PairedWith(AManagerInfo);
  // The info is captured by value, so the handler gets its own copy whenever the event runs.
  if (OnPairedToRemote) RaiseEvent([this, AManagerInfo] { OnPairedToRemote(this, AManagerInfo); });
}

void TTetheringManager::DoPairedFromLocal(const TTetheringManagerInfo& AManagerInfo) {
  PairedWith(AManagerInfo);
  if (OnPairedFromLocal) RaiseEvent([this, AManagerInfo] { OnPairedFromLocal(this, AManagerInfo); });
}

void TTetheringManager::AuthFailedWith(const std::string& AManagerIdentifier) {
  // A failed authentication ends this manager's part in auto-connect, and dropping the token
  // forces a password on the next pairing.
  AutoConnectManagerDone(AManagerIdentifier);
  ForgetToken(AManagerIdentifier);
}

void TTetheringManager::DoAuthErrorFromLocal(const std::string& AManagerIdentifier) {
  AuthFailedWith(AManagerIdentifier);
  if (OnAuthErrorFromLocal) {
    RaiseEvent([this, AManagerIdentifier] { OnAuthErrorFromLocal(this, AManagerIdentifier); });
  }
}

void TTetheringManager::DoAuthErrorFromRemote(const std::string& AManagerIdentifier) {
  AuthFailedWith(AManagerIdentifier);
  if (OnAuthErrorFromRemote) {
    RaiseEvent([this, AManagerIdentifier] { OnAuthErrorFromRemote(this, AManagerIdentifier); });
  }
}

void TTetheringManager::DoUnPairManager(const TTetheringManagerInfo& AManager) {
  UnPairLocally(AManager.ManagerIdentifier);
  if (OnUnPairManager) RaiseEvent([this, AManager] { OnUnPairManager(this, AManager); });
}

// --- Auto-connect --------------------------------------------------------------------------

bool TTetheringManager::AutoConnecting() const {
  // FAutoConnect is guarded by the lock of FRemoteAutoManagers.
  std::scoped_lock lock(FRemoteAutoManagers);
  return FAutoConnect;
}

void TTetheringManager::AutoConnect(uint32_t Timeout, const std::string& ATarget) {
  // Passing no timeout makes each adapter use its own automatic timeout.
  AutoConnectWith(&Timeout, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::AutoConnect(const std::string& ATarget) {
  AutoConnectWith(nullptr, TTetheringAdapter::SplitTargets(ATarget));
}

void TTetheringManager::AutoConnect(uint32_t Timeout, const std::vector<std::string>& ATargetList) {
  AutoConnectWith(&Timeout, ATargetList);
}

void TTetheringManager::AutoConnect(const std::vector<std::string>& ATargetList) {
  AutoConnectWith(nullptr, ATargetList);
}

void TTetheringManager::AutoConnectWith(const uint32_t* Timeout, const std::vector<std::string>& ATargetList) {
  std::vector<std::string> groups;
  std::vector<std::string> texts;
  // Keeps only non-empty values, each once, in first-seen order.
  const auto keepOnce = [](std::vector<std::string>& AList, const std::string& AValue) {
    if (!AValue.empty() && std::find(AList.begin(), AList.end(), AValue) == AList.end()) AList.push_back(AValue);
  };
  for (const TTetheringProfile* profile : RegisteredProfiles()) {
    keepOnce(groups, profile->Group());
    keepOnce(texts, profile->Text());
  }
  for (const auto& adapter : FAdapters) {
    // Every adapter gets the same targets, groups and texts.
    adapter->StartManagersAutoConnect(Timeout != nullptr ? *Timeout : adapter->GetAutomaticTimeout(), ATargetList,
                                      groups, texts);
  }
}

void TTetheringManager::DoEndAutoConnectDiscover(const TTetheringManagerInfoList& ARemoteManagers) {
  const std::vector<TTetheringManagerInfo> found = ARemoteManagers.ToVector();
  // When no manager is found, auto-connect ends at once and the end event is raised.
  if (found.empty()) {
    {
      std::scoped_lock lock(FRemoteAutoManagers);
      FAutoConnect = false;
    }
    RaiseEndAutoConnect();
    return;
  }
  RegisterManagers(ARemoteManagers);
  {
    std::scoped_lock lock(FRemoteAutoManagers);
    for (const TTetheringManagerInfo& manager : found) {
      // A manager that is already waiting is not added twice.
      if (TTetheringManagerInfoHelper::FindManagerIndex(FRemoteAutoManagers, manager.ManagerIdentifier) < 0) {
        FRemoteAutoManagers.Add(manager);
      }
    }
    // The flag is set before the pairing loop. Outcomes that arrive during the loop
    // (ContinueAutoConnect, RemoveAutoManager) would otherwise find it cleared and be ignored.
    FAutoConnect = true;
  }
  for (const TTetheringManagerInfo& manager : found) {
    try {
      // A manager paired before has nothing to pair; its profiles are what we wait for.
      if (FindPairedManager(manager.ManagerIdentifier).Adapter != nullptr) {
        DiscoverProfiles(manager, PairedProfilesTimeoutMs);
      } else {
        PairManager(manager);
      }
    } catch (const std::exception&) {
      // A failure to start pairing or discovery counts as that manager being done, which may end
      // auto-connect.
      AutoConnectManagerDone(manager.ManagerIdentifier);
    }
  }
}

void TTetheringManager::ContinueAutoConnect(const TTetheringProfileInfoList& ARemoteProfiles) {
  const std::vector<TTetheringProfileInfo> profiles = ARemoteProfiles.ToVector();
  {
    std::scoped_lock lock(FRemoteAutoManagers);
    // The list's owner is taken from its first profile. A list from a manager that is not awaited
    // is ignored.
    const int index =
        TTetheringManagerInfoHelper::FindManagerIndex(FRemoteAutoManagers, profiles.front().ManagerIdentifier);
    if (index < 0) return;
    FRemoteAutoManagers.Delete(static_cast<std::size_t>(index));
  }
  ConnectAutoProfiles(ARemoteProfiles);
  bool ended = false;
  {
    std::scoped_lock lock(FRemoteAutoManagers);
    // Clearing the flag in the same lock as the test means only one caller raises the end event.
    ended = FAutoConnect && FRemoteAutoManagers.IsEmpty();
    if (ended) FAutoConnect = false;
  }
  if (ended) RaiseEndAutoConnect();
}

void TTetheringManager::ConnectAutoProfiles(const TTetheringProfileInfoList& ARemoteProfiles) {
  const std::vector<TTetheringProfileInfo> remotes = ARemoteProfiles.ToVector();
  for (TTetheringProfile* local : RegisteredProfiles()) {
    // Profiles without a group never auto-connect. Each grouped local profile connects to every
    // remote profile of the same group.
    if (local->Group().empty()) continue;
    for (const TTetheringProfileInfo& remote : remotes) {
      if (local->Group() == remote.ProfileGroup) local->Connect(remote);
    }
  }
}

void TTetheringManager::AutoConnectManagerDone(const std::string& AManagerIdentifier) {
  // The end event is raised after RemoveAutoManager has released the lock.
  if (RemoveAutoManager(AManagerIdentifier)) RaiseEndAutoConnect();
}

bool TTetheringManager::RemoveAutoManager(const std::string& AManagerIdentifier) {
  std::scoped_lock lock(FRemoteAutoManagers);
  // Example: with two managers waiting, the first one done returns false and the second returns
  // true and clears FAutoConnect. Unknown identifiers, or calls made while not auto-connecting,
  // return false.
  if (!FAutoConnect) return false;
  const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteAutoManagers, AManagerIdentifier);
  if (index < 0) return false;
  FRemoteAutoManagers.Delete(static_cast<std::size_t>(index));
  if (!FRemoteAutoManagers.IsEmpty()) return false;
  FAutoConnect = false;
  return true;
}

void TTetheringManager::RaiseEndAutoConnect() {
  if (OnEndAutoConnect) RaiseEvent([this] { OnEndAutoConnect(this); });
}

}  // namespace tether
