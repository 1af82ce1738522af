/*
 * Tests how a tethering manager reacts to other managers: a remote shutdown, auto-connect runs,
 * the thread that events run on, notifications, and a send that fails. Each test builds TPeer
 * objects on the in-process network and drives one manager through calls such as PairWith or
 * AutoConnect. It then serves the main thread with WaitFor or ServeFor until the expected event
 * appears in the log. Only then does it check the manager's lists and the calls recorded by the
 * test profile. Peers held in unique_ptr are reset partway through, so the survivor can be checked
 * for how it handles their departure.
 */
#include <gtest/gtest.h>

#include "peer_fixture.h"
#include "tether/manager/tethering_adapter.h"

namespace tether::testing {
namespace {

using std::chrono::milliseconds;
using TRemoteEventsTest = ManagerCoreTest;

// B is paired and its profile listed, while C is only discovered, so the two shutdowns can be
// compared. Only the paired one must also clear pairings and remote profiles and cause a
// Disconnected call.
TEST_F(TRemoteEventsTest, ShutdownOfAPairedManagerForgetsItsProfilesPairingAndEntry) {
  TPeer a({.Name = "A"});
  auto b = std::make_unique<TPeer>(TPeerOptions{.Name = "B"});
  auto c = std::make_unique<TPeer>(TPeerOptions{.Name = "C"});
  a.PairAndListProfiles(*b);
  const std::string idB = b->Id();
  const std::string idC = c->Id();
  const std::string profileOfB = b->Profile->Identifier();
  TTetheringManagerInfo info;
  // PairAndListProfiles ran a discovery first, so C must already be in A's remote list before its
  // shutdown is checked.
  ASSERT_TRUE(a.FindRemote(idC, info));

  // Destroying B's peer is what makes A raise RemoteShutdown for it.
  b.reset();
  ASSERT_TRUE(a.Events.WaitFor("RemoteShutdown:" + idB));
  EXPECT_FALSE(a.FindRemote(idB, info));
  EXPECT_TRUE(a.Manager->PairedManagers().IsEmpty());
  EXPECT_TRUE(a.Manager->RemoteProfiles().IsEmpty());
  // Exactly one Disconnected call is expected, and it must carry B's profile identifier.
  const auto disconnected = a.Profile->Calls.Copy(&TProfileCalls::Disconnected);
  ASSERT_EQ(disconnected.size(), 1u);
  EXPECT_EQ(disconnected[0].ProfileIdentifier, profileOfB);

  // An unpaired manager only leaves the list of remote managers.
  c.reset();
  ASSERT_TRUE(a.Events.WaitFor("RemoteShutdown:" + idC));
  EXPECT_FALSE(a.FindRemote(idC, info));
  // The count stays at one because A never listed any profile of C, so C's shutdown disconnects
  // nothing.
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::Disconnected).size(), 1u);
}

// A, B and C share group "g" and D does not, so the auto-connect should pair only with B and C and
// connect A's profile to each of them.
TEST_F(TRemoteEventsTest, AutoConnectPairsWithMatchingManagersAndEndsOnceAfterTheLastProfileList) {
  TPeer a({.Name = "A", .Group = "g"});
  TPeer b({.Name = "B", .Group = "g"});
  TPeer c({.Name = "C", .Group = "g"});
  TPeer d({.Name = "D", .Group = "other"});
  std::size_t connectedAtEnd = 0;
  // This handler replaces the hooked one but still logs the event. It also snapshots the Connected
  // calls at the moment the run ends, so a value of 2 proves the end waited for both profile
  // lists.
  a.Manager->OnEndAutoConnect = [&](TObject*) {
    connectedAtEnd = a.Profile->Calls.Copy(&TProfileCalls::Connected).size();
    a.Events.Add("EndAutoConnect");
  };
  a.Manager->AutoConnect(150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndAutoConnect"));
  // Serving 200 ms more gives any second EndAutoConnect time to arrive before the count is
  // checked.
  ServeFor(milliseconds(200));
  EXPECT_EQ(a.Events.Count("EndAutoConnect"), 1);
  EXPECT_FALSE(a.Manager->AutoConnecting());
  EXPECT_EQ(connectedAtEnd, 2u);
  std::vector<std::string> connectedManagers;
  for (const auto& profile : a.Profile->Calls.Copy(&TProfileCalls::Connected)) {
    connectedManagers.push_back(profile.ManagerIdentifier);
  }
  std::sort(connectedManagers.begin(), connectedManagers.end());
  std::vector<std::string> expected{b.Id(), c.Id()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(connectedManagers, expected);
  EXPECT_FALSE(a.IsPairedWith(d));
  // The lists went to the auto-connect, not to the application.
  EXPECT_EQ(a.Events.Count("EndProfilesDiscovery:1"), 0);
}

// With no other manager present, discovery finds nothing to pair, yet EndAutoConnect must still
// fire exactly once.
TEST_F(TRemoteEventsTest, AutoConnectThatFindsNobodyEndsOnceAtOnce) {
  TPeer a({.Name = "A", .Group = "g"});
  a.Manager->AutoConnect(100, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndAutoConnect"));
  ServeFor(milliseconds(150));
  EXPECT_EQ(a.Events.Count("EndAutoConnect"), 1);
  EXPECT_FALSE(a.Manager->AutoConnecting());
}

// A is already paired with B, so the auto-connect goes straight to B's profiles and yields one
// Connected call.
TEST_F(TRemoteEventsTest, AutoConnectTowardsAPairedManagerDiscoversItsProfilesDirectly) {
  TPeer a({.Name = "A", .Group = "g"});
  TPeer b({.Name = "B", .Group = "g"});
  a.PairAndListProfiles(b);
  a.Manager->AutoConnect(150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndAutoConnect"));
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::Connected).size(), 1u);
}

// B requires "x" and A answers "wrong", so the pairing fails with AuthErrorFromRemote. The run
// must still end exactly once.
TEST_F(TRemoteEventsTest, ADeniedPairingTakesThatManagerOffTheAutoConnectList) {
  TPeer a({.Name = "A", .Group = "g"});
  TPeer b({.Name = "B", .Password = "x", .Group = "g"});
  a.AnswerPasswordsWith("wrong");
  a.Manager->AutoConnect(150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndAutoConnect"));
  ASSERT_TRUE(a.Events.WaitFor("AuthErrorFromRemote:" + b.Id()));
  ServeFor(milliseconds(150));
  EXPECT_EQ(a.Events.Count("EndAutoConnect"), 1);
}

// Every event of a whole pairing, with each delivery mode.
TEST_F(TRemoteEventsTest, EventsRunOnTheMainThreadOnlyWhenSynchronized) {
  // The same pairing runs twice. With synchronized delivery every logged event must have run on
  // the main thread; without it, none may have.
  for (const bool synchronize : {true, false}) {
    SCOPED_TRACE(synchronize ? "synchronized" : "on the raising thread");
    TPeer a({.Name = "A", .SynchronizeEvents = synchronize});
    TPeer b({.Name = "B", .SynchronizeEvents = synchronize});
    a.PairWith(b);
    // Waiting for the profile lists on both sides puts each peer's last events in the log before
    // their threads are checked.
    ASSERT_TRUE(b.Events.WaitFor("EndProfilesDiscovery:1"));
    ASSERT_TRUE(a.Events.WaitFor("EndProfilesDiscovery:1"));
    for (const TPeer* peer : {&a, &b}) {
      for (const auto& entry : peer->Events.Entries()) {
        EXPECT_EQ(entry.OnMainThread, synchronize) << entry.Text;
      }
    }
  }
}

TEST_F(TRemoteEventsTest, NotificationsReachRemoteAndLocalProfiles) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  TPeer stranger({.Name = "S"});
  a.PairWith(b);
  // The payload contains pipe and dollar characters, which the protocol texts use as separators,
  // so this checks that it still arrives unchanged.
  a.Manager->SendNotification(b.Id(), b.Profile->Identifier(), "ping", "data|with$separators");
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return !b.Profile->Calls.Copy(&TProfileCalls::Notifications).empty(); }));
  using TNotes = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(b.Profile->Calls.Copy(&TProfileCalls::Notifications), (TNotes{{"ping", "data|with$separators"}}));

  // A notification to A's own identifier reaches its local profile before the call returns, so no
  // serving is needed before the check.
  a.Manager->SendNotification(a.Id(), a.Profile->Identifier(), "local", "x");
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::Notifications), (TNotes{{"local", "x"}}));
  // Unpaired managers and unknown local profiles get nothing.
  a.Manager->SendNotification(stranger.Id(), stranger.Profile->Identifier(), "no", "");
  a.Manager->SendNotification(a.Id(), "{unknown}", "no", "");
  // Serving 100 ms gives any misrouted notification time to arrive before the empty and unchanged
  // results are checked.
  ServeFor(milliseconds(100));
  EXPECT_TRUE(stranger.Profile->Calls.Copy(&TProfileCalls::Notifications).empty());
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::Notifications).size(), 1u);
}

// B's shutdown notice is dropped, so A still counts B as paired when it sends. The failure must be
// reported later, on the main thread, through OnCommError, and must unpair B and tell the profile.
TEST_F(TRemoteEventsTest, AFailedNotificationIsACommunicationErrorThatUnpairs) {
  TPeer a({.Name = "A"});
  auto b = std::make_unique<TPeer>(TPeerOptions{.Name = "B"});
  a.PairAndListProfiles(*b);
  const std::string idB = b->Id();
  const std::string profileOfB = b->Profile->Identifier();
  // B vanishes without its notice reaching A.
  TInProcessNetwork::SetTap([](std::string_view, const std::string&, const std::string& AText) {
    return AText.rfind("TetheringShutdown|", 0) != 0;
  });
  b.reset();
  std::vector<std::string> errors;
  a.Manager->OnCommError = [&](TObject*, const TTetheringManagerInfo& AManager, const TTetheringProfileInfo& AProfile) {
    EXPECT_TRUE(IsMainThread());
    errors.push_back(AManager.ManagerIdentifier + "/" + AProfile.ProfileIdentifier);
  };
  // The failing send must neither throw nor report its error from inside this call.
  EXPECT_NO_THROW(a.Manager->SendNotification(idB, profileOfB, "ping", ""));
  EXPECT_TRUE(errors.empty()) << "reported before the failing call returned";
  // Only serving the main thread delivers the deferred error.
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{idB + "/" + profileOfB});
  EXPECT_TRUE(a.Manager->PairedManagers().IsEmpty());
  EXPECT_EQ(a.Profile->Calls.Copy(&TProfileCalls::DisconnectedManagers), std::vector<std::string>{idB});
}

}  // namespace
}  // namespace tether::testing
