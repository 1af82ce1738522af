/*
 * Follows a manager from construction through its first profile to destruction. It checks the
 * defaults, the adapters and identifier created when a profile attaches, how AllowedAdapters is
 * parsed and when it may change, and adapters that cannot listen. It also checks that Text follows
 * Name, that identifier and known managers can come from storage, and that profiles are detached
 * when the manager is destroyed. Adapters only exist once a profile has been attached, so tests
 * call SetManager before inspecting Adapters().
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "peer_fixture.h"
#include "tether/exceptions.h"
#include "tether/manager/tethering_adapter.h"

namespace tether::testing {
namespace {

using std::chrono::milliseconds;
using TManagerLifecycleTest = ManagerCoreTest;

// Types in the order Adapters() holds them, which follows the order of AllowedAdapters.
std::vector<std::string> AdapterTypes(const TTetheringManager& AManager) {
  std::vector<std::string> types;
  for (const auto& adapter : AManager.Adapters()) types.push_back(adapter->GetAdapterType());
  return types;
}

TEST_F(TManagerLifecycleTest, ANewManagerHasItsDefaultsAndNoAdapter) {
  TTetheringManager manager;
  EXPECT_TRUE(manager.Enabled());
  EXPECT_TRUE(manager.SynchronizeEvents());
  EXPECT_EQ(manager.Version(), 1);
  EXPECT_EQ(manager.AllowedAdapters(), "Network");
  EXPECT_EQ(manager.Identifier(), "");
  EXPECT_TRUE(manager.Adapters().empty());
}

// Either separator is accepted and stored as "|". The identifier is an upper-case GUID in braces.
// A second profile reuses the two adapters instead of adding more.
TEST_F(TManagerLifecycleTest, TheFirstProfileCreatesTheAllowedAdaptersAndTheIdentifier) {
  TTetheringManager manager;
  manager.SetAllowedAdapters("InProcessA;InProcessB");
  EXPECT_EQ(manager.AllowedAdapters(), "InProcessA|InProcessB");
  TTestProfile first;
  first.SetManager(&manager);
  EXPECT_EQ(AdapterTypes(manager), (std::vector<std::string>{"InProcessA", "InProcessB"}));
  EXPECT_TRUE(std::regex_match(manager.Identifier(),
                               std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
  EXPECT_TRUE(manager.Enabled());
  TTestProfile second;
  second.SetManager(&manager);
  EXPECT_EQ(manager.Adapters().size(), 2u);
  EXPECT_EQ(manager.RegisteredProfiles().size(), 2u);
}

// Type names are compared case-sensitively, so "inprocessa" creates no adapter. Setting an empty
// list brings back the default Network.
TEST_F(TManagerLifecycleTest, AllowedAdaptersNamesAreExactAndEmptyMeansNetwork) {
  TTetheringManager manager;
  manager.SetAllowedAdapters("inprocessa");
  TTestProfile profile;
  profile.SetManager(&manager);
  EXPECT_TRUE(manager.Adapters().empty());
  EXPECT_FALSE(manager.Enabled());  // nothing listens

  TTetheringManager fresh;
  fresh.SetAllowedAdapters("InProcessA");
  fresh.SetAllowedAdapters("");
  EXPECT_EQ(fresh.AllowedAdapters(), "Network");
}

// While enabled, setting the same text is accepted and any other text throws. Once disabled, the
// change rebuilds the adapters, drops the pairing with B, and reports B to the profile as
// disconnected.
TEST_F(TManagerLifecycleTest, AllowedAdaptersChangeOnlyWhileDisabledAndThenUnpairs) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairWith(b);
  EXPECT_NO_THROW(a.Manager->SetAllowedAdapters("InProcessA"));  // the same text changes nothing
  try {
    a.Manager->SetAllowedAdapters("InProcessB");
    FAIL() << "changed while started";
  } catch (const ETetheringException& e) {
    EXPECT_STREQ(e.what(), "Cannot change AllowedAdapters, Manager already started.");
  }
  EXPECT_EQ(AdapterTypes(*a.Manager), std::vector<std::string>{"InProcessA"});

  a.Manager->SetEnabled(false);
  a.Manager->SetAllowedAdapters("InProcessB");
  EXPECT_EQ(AdapterTypes(*a.Manager), std::vector<std::string>{"InProcessB"});
  EXPECT_FALSE(a.IsPairedWith(b));
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::DisconnectedManagers), std::vector<std::string>{b.Id()});
  // The profile runs protocols for the new adapter.
  ASSERT_EQ(a.Profile->Protocols().size(), 1u);
  EXPECT_EQ(a.Profile->Protocols()[0]->Adapter()->GetAdapterType(), "InProcessB");
}

// The adapter that refused to listen stays in Adapters() and is passed to the handler as Data. The
// manager stays enabled while one adapter listens. Re-enabling with both refusing raises two more
// errors, three in all, and leaves the manager disabled.
TEST_F(TManagerLifecycleTest, AnAdapterThatCannotListenRaisesOnErrorAndStaysRegistered) {
  TInProcessNetwork::SetRefuseListening(InProcessAdapterB, true);
  TTetheringManager manager;
  manager.SetAllowedAdapters("InProcessA|InProcessB");
  std::vector<std::string> failed;
  manager.OnError = [&](TObject* Sender, TObject* Data, TTetheringError AError) {
    EXPECT_EQ(Sender, &manager);
    EXPECT_EQ(AError, TTetheringError::InitAdapterError);
    failed.push_back(dynamic_cast<TTetheringAdapter*>(Data)->GetAdapterType());
  };
  TTestProfile profile;
  profile.SetManager(&manager);
  EXPECT_EQ(failed, std::vector<std::string>{"InProcessB"});
  EXPECT_EQ(manager.Adapters().size(), 2u);
  EXPECT_TRUE(manager.Enabled());

  // Enabling again with no adapter able to listen leaves the manager disabled.
  TInProcessNetwork::SetRefuseListening(InProcessAdapterA, true);
  manager.SetEnabled(false);
  manager.SetEnabled(true);
  EXPECT_FALSE(manager.Enabled());
  EXPECT_EQ(failed.size(), 3u);
}

// Once a text has been set, it no longer follows the name. Storage is requested on the calling
// thread when the first profile starts the manager. The stored identifier is used in place of a
// generated one, and the one token line becomes one known manager.
TEST_F(TManagerLifecycleTest, TextFollowsNameUntilSetAndStorageGivesTheIdentifier) {
  TTetheringManager manager;
  manager.SetName("First");
  EXPECT_EQ(manager.Text(), "First");
  manager.SetText("Own");
  manager.SetName("Second");
  EXPECT_EQ(manager.Text(), "Own");

  auto store = std::make_shared<TMemoryStore>();
  store->Identifier = "{00000000-1111-2222-3333-444444444444}";
  store->Lines.Add("{X}=" + std::string(40, '0'));
  std::thread::id storageThread;
  manager.OnRequestStorage = [&](TObject*, std::unique_ptr<TTetheringCustomStorage>& AStorage) {
    storageThread = std::this_thread::get_id();
    AStorage = std::make_unique<TMemoryStorage>(store);
  };
  manager.SetAllowedAdapters("InProcessA");
  TTestProfile profile;
  profile.SetManager(&manager);
  EXPECT_EQ(manager.Identifier(), store->Identifier);
  EXPECT_EQ(storageThread, std::this_thread::get_id());
  EXPECT_EQ(manager.KnownManagers().Count(), 1);
}

// The manager goes out of scope while the profile lives on; afterwards the profile has no manager
// and no protocols.
TEST_F(TManagerLifecycleTest, DestroyingAManagerDetachesItsProfiles) {
  auto profile = std::make_unique<TTestProfile>();
  {
    TTetheringManager a;
    a.SetAllowedAdapters("InProcessA");
    profile->SetManager(&a);
    ASSERT_TRUE(a.Adapters()[0]->IsListening());
  }
  EXPECT_EQ(profile->Manager(), nullptr);
  EXPECT_TRUE(profile->Protocols().empty());
}

}  // namespace
}  // namespace tether::testing
