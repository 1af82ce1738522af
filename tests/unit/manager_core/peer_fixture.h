#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/in_process_network.h"
#include "tests/support/main_thread_wait.h"
#include "tests/support/network_namespace.h"
#include "tests/support/test_profile.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/main_thread.h"

namespace tether::testing {

// What a manager raised, in order, each with whether it ran on the main thread.
struct TEventLog {
  struct TEntry {
    std::string Text;
    bool OnMainThread;
  };

  void Add(std::string AText) {
    {
      std::scoped_lock lock(FLock);
      FEntries.push_back({std::move(AText), IsMainThread()});
    }
    WakeMainThread();
  }
  std::vector<TEntry> Entries() const {
    std::scoped_lock lock(FLock);
    return FEntries;
  }
  int Count(const std::string& AText) const {
    std::scoped_lock lock(FLock);
    int count = 0;
    for (const TEntry& entry : FEntries) count += entry.Text == AText ? 1 : 0;
    return count;
  }
  bool WaitFor(const std::string& AText, int ATimes = 1) const {
    return ServeUntilOrTimeout([&] { return Count(AText) >= ATimes; });
  }

 private:
  mutable std::mutex FLock;
  std::vector<TEntry> FEntries;
};

// A storage that keeps the identifier and the token lines in memory, shared
// with the test so that a later manager can be given the same.
struct TMemoryStore {
  std::mutex Lock;
  std::string Identifier;
  TStringList Lines;
};

class TMemoryStorage : public TTetheringCustomStorage {
 public:
  explicit TMemoryStorage(std::shared_ptr<TMemoryStore> AStore) : FStore(std::move(AStore)) {}
  std::string LoadManagerGUID() override {
    std::scoped_lock lock(FStore->Lock);
    return FStore->Identifier;
  }
  void SaveManagerGUID(const std::string& AIdentifier) override {
    std::scoped_lock lock(FStore->Lock);
    FStore->Identifier = AIdentifier;
  }
  void LoadRemoteManagersGUIDs(TStringList& AGUIDPassList) override {
    std::scoped_lock lock(FStore->Lock);
    AGUIDPassList = FStore->Lines;
  }
  void SaveRemoteManagersGUIDs(const TStringList& AGUIDPassList) override {
    std::scoped_lock lock(FStore->Lock);
    FStore->Lines = AGUIDPassList;
  }

 private:
  std::shared_ptr<TMemoryStore> FStore;
};

struct TPeerOptions {
  std::string Name{};
  std::string Password{};
  std::string AllowedAdapters = std::string(InProcessAdapterA);
  std::string Group{};
  bool SynchronizeEvents = true;
  std::shared_ptr<TMemoryStore> Store{};  // none: no storage
};

// One manager with one test profile attached, every event logged.
class TPeer {
 public:
  explicit TPeer(const TPeerOptions& AOptions) : Manager(std::make_unique<TTetheringManager>()) {
    Manager->SetName(AOptions.Name);
    Manager->SetPassword(AOptions.Password);
    Manager->SetAllowedAdapters(AOptions.AllowedAdapters);
    Manager->SetSynchronizeEvents(AOptions.SynchronizeEvents);
    if (AOptions.Store) {
      Manager->OnRequestStorage = [store = AOptions.Store](TObject*, std::unique_ptr<TTetheringCustomStorage>& AStorage) {
        AStorage = std::make_unique<TMemoryStorage>(store);
      };
    }
    Hook();
    Profile = std::make_unique<TTestProfile>();
    Profile->SetName(AOptions.Name + "Profile");
    Profile->SetGroup(AOptions.Group);
    Profile->SetManager(Manager.get());
  }
  ~TPeer() {
    Manager.reset();
    Profile.reset();
  }
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  const std::string& Id() const { return Manager->Identifier(); }

  // The remote manager record learnt for that identifier, if any.
  bool FindRemote(const std::string& AIdentifier, TTetheringManagerInfo& AInfo) {
    for (const TTetheringManagerInfo& info : Manager->RemoteManagers().ToVector()) {
      if (info.ManagerIdentifier == AIdentifier) {
        AInfo = info;
        return true;
      }
    }
    return false;
  }
  // The record of a manager that must have been found.
  TTetheringManagerInfo Remote(const TPeer& AOther) {
    TTetheringManagerInfo info;
    if (!FindRemote(AOther.Id(), info)) ADD_FAILURE() << "not found: " << AOther.Id();
    return info;
  }
  // Pairs and waits for the profile list that follows.
  void PairAndListProfiles(TPeer& AOther) {
    PairWith(AOther);
    ASSERT_TRUE(Events.WaitFor("EndProfilesDiscovery:1"));
  }
  bool IsPairedWith(const TPeer& AOther) const {
    for (const TTetheringManagerInfo& info : Manager->PairedManagers().ToVector()) {
      if (info.ManagerIdentifier == AOther.Id()) return true;
    }
    return false;
  }
  // The token line held for that manager, empty without one.
  std::string TokenLine(const TPeer& AOther) const {
    const TStringList known = Manager->KnownManagers();
    const int index = known.IndexOfName(AOther.Id());
    return index >= 0 ? known[index] : std::string();
  }

  // Discovers with a short time-out and waits until every adapter reported.
  void Discover(uint32_t ATimeoutMs = 150) {
    const int ends = Events.Count("EndManagersDiscovery") + static_cast<int>(Manager->Adapters().size());
    Manager->DiscoverManagers(ATimeoutMs, std::string());
    ASSERT_TRUE(Events.WaitFor("EndManagersDiscovery", ends));
  }
  // Discovers, then pairs with that peer and waits until both report it.
  void PairWith(TPeer& AOther) {
    Discover();
    TTetheringManagerInfo info;
    ASSERT_TRUE(FindRemote(AOther.Id(), info));
    const int paired = Events.Count("PairedToRemote:" + AOther.Id());
    Manager->PairManager(info);
    ASSERT_TRUE(Events.WaitFor("PairedToRemote:" + AOther.Id(), paired + 1));
  }

  std::unique_ptr<TTetheringManager> Manager;
  std::unique_ptr<TTestProfile> Profile;
  TEventLog Events;
  std::string OfferedPassword;  // what the password handler answers, once installed

 private:
  void Hook() {
    TTetheringManager& m = *Manager;
    m.OnEndManagersDiscovery = [this](TObject*, const TTetheringManagerInfoList& AList) {
      Events.Add("EndManagersDiscovery");
      Events.Add("Found:" + std::to_string(AList.Count()));
    };
    m.OnEndProfilesDiscovery = [this](TObject*, const TTetheringProfileInfoList& AList) {
      Events.Add("EndProfilesDiscovery:" + std::to_string(AList.Count()));
    };
    m.OnPairedToRemote = [this](TObject*, const TTetheringManagerInfo& AInfo) {
      Events.Add("PairedToRemote:" + AInfo.ManagerIdentifier);
    };
    m.OnPairedFromLocal = [this](TObject*, const TTetheringManagerInfo& AInfo) {
      Events.Add("PairedFromLocal:" + AInfo.ManagerIdentifier);
    };
    m.OnAuthErrorFromLocal = [this](TObject*, const std::string& AId) { Events.Add("AuthErrorFromLocal:" + AId); };
    m.OnAuthErrorFromRemote = [this](TObject*, const std::string& AId) { Events.Add("AuthErrorFromRemote:" + AId); };
    m.OnUnPairManager = [this](TObject*, const TTetheringManagerInfo& AInfo) {
      Events.Add("UnPairManager:" + AInfo.ManagerIdentifier);
    };
    m.OnRemoteManagerShutdown = [this](TObject*, const std::string& AId) { Events.Add("RemoteShutdown:" + AId); };
    m.OnEndAutoConnect = [this](TObject*) { Events.Add("EndAutoConnect"); };
    m.OnNewManager = [this](TObject*, const TTetheringManagerInfo& AInfo) {
      Events.Add("NewManager:" + AInfo.ManagerIdentifier);
    };
  }

 public:
  // Installs a password handler that records the request and answers
  // OfferedPassword.
  void AnswerPasswordsWith(std::string AOffered) {
    OfferedPassword = std::move(AOffered);
    Manager->OnRequestManagerPassword = [this](TObject*, const std::string& AId, std::string& APassword) {
      APassword = OfferedPassword;
      Events.Add("PasswordRequest:" + AId);
    };
  }
};

// Every test of this binary runs inside the private network namespace and
// leaves the in-process network clean.
class ManagerCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { TETHER_REQUIRE_PRIVATE_NETWORK(); }
  TInProcessNetworkGuard FNetwork;
};

}  // namespace tether::testing
