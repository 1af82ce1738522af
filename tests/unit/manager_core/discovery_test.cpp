/*
 * Exercises manager discovery and profile discovery between in-process peers. It covers end
 * reports, replacing and cancelling a running discovery, one manager found through two adapters,
 * group and profile filters, targeted discovery, the disabled case, and profile lists that arrive
 * late or after a cancel. Each peer records events as texts such as "EndManagersDiscovery" or
 * "Found:N", and the tests count them. Where a test must show that nothing more arrives, it serves
 * the main loop for a fixed time before counting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "peer_fixture.h"
#include "tether/exceptions.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/tethering_adapter.h"

namespace tether::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using TDiscoveryTest = ManagerCoreTest;

// Joined with "|", the separator AllowedAdapters is stored with, so it compares equal to
// ManagerAdapters of a remote found through both adapters.
const std::string BothAdapters = std::string(InProcessAdapterA) + "|" + std::string(InProcessAdapterB);

// Each of the two adapters ends its own discovery, so two reports of zero managers arrive, none
// before the 120 ms time-out. The extra 150 ms shows that no third report follows.
TEST_F(TDiscoveryTest, ReportsOncePerAdapterAfterItsTimeOutAlsoWithNobodyAnswering) {
  TPeer alone({.Name = "Alone", .AllowedAdapters = BothAdapters});
  ASSERT_EQ(alone.Manager->Adapters().size(), 2u);
  const auto start = steady_clock::now();
  alone.Manager->DiscoverManagers(120, std::string());
  ASSERT_TRUE(alone.Events.WaitFor("EndManagersDiscovery", 2));
  EXPECT_GE(steady_clock::now() - start, milliseconds(120));
  ServeFor(milliseconds(150));
  EXPECT_EQ(alone.Events.Count("EndManagersDiscovery"), 2);
  EXPECT_EQ(alone.Events.Count("Found:0"), 2);
}

// The second call replaces the running discovery without a report for the first, so one end event
// arrives. The cancelled discovery adds none, so the count stays at one.
TEST_F(TDiscoveryTest, ASecondDiscoveryEndsTheFirstSilentlyAndCancelReportsNothing) {
  TPeer a({.Name = "A"});
  a.Manager->DiscoverManagers(150, std::string());
  a.Manager->DiscoverManagers(150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery"));
  ServeFor(milliseconds(250));
  EXPECT_EQ(a.Events.Count("EndManagersDiscovery"), 1);

  a.Manager->DiscoverManagers(100, std::string());
  a.Manager->CancelDiscoverManagers();
  ServeFor(milliseconds(250));
  EXPECT_EQ(a.Events.Count("EndManagersDiscovery"), 1);
}

// The handler runs inside the timer's callback, so the new discovery replaces
// the very timer that is reporting.
TEST_F(TDiscoveryTest, ADiscoveryStartedFromTheEndOfTheLastOneRunsAndReports) {
  // Runs with synchronized events and again with the handler on the timer thread. The counter is
  // atomic for the second run, and WakeMainThread lets ServeUntilOrTimeout check it again. Only
  // the first end starts another discovery, so exactly two ends are expected.
  for (const bool synchronize : {true, false}) {
    SCOPED_TRACE(synchronize ? "synchronized" : "on the timer thread");
    TPeer a({.Name = "A", .SynchronizeEvents = synchronize});
    std::atomic<int> ends{0};
    a.Manager->OnEndManagersDiscovery = [&](TObject*, const TTetheringManagerInfoList&) {
      if (++ends == 1) a.Manager->DiscoverManagers(50, std::string());
      WakeMainThread();
    };
    a.Manager->DiscoverManagers(50, std::string());
    EXPECT_TRUE(ServeUntilOrTimeout([&] { return ends == 2; }));
  }
}

// B answers through both adapters, and A keeps one entry for it. That entry lists both types, and
// for each type the connection string is B's adapter of that type.
TEST_F(TDiscoveryTest, AManagerFoundThroughTwoAdaptersIsOneEntryWithBothSlots) {
  TPeer a({.Name = "A", .AllowedAdapters = BothAdapters});
  TPeer b({.Name = "B", .AllowedAdapters = BothAdapters});
  a.Manager->DiscoverManagers(150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery", 2));
  EXPECT_EQ(a.Events.Count("Found:1"), 2);  // each adapter reports B; its own answer is ignored
  TTetheringManagerInfo info = a.Remote(b);
  EXPECT_EQ(info.ManagerAdapters, BothAdapters);
  EXPECT_EQ(TTetheringManagerInfoHelper::GetConnectionString(info, std::string(InProcessAdapterA)),
            b.Manager->Adapters()[0]->AdapterConnectionString());
  EXPECT_EQ(TTetheringManagerInfoHelper::GetConnectionString(info, std::string(InProcessAdapterB)),
            b.Manager->Adapters()[1]->AdapterConnectionString());
  int entries = 0;
  // Counting entries by identifier shows the two answers were merged into one entry, not appended
  // as two.
  for (const auto& remote : a.Manager->RemoteManagers().ToVector()) entries += remote.ManagerIdentifier == b.Id();
  EXPECT_EQ(entries, 1);
}

// A group filter finds only the peer in that group. A profile filter finds the other peer by its
// profile text. After pairing, a filter matching nothing still finds the paired peer alone, so the
// last report is "Found:1".
TEST_F(TDiscoveryTest, FilteredDiscoveryIsAnsweredOnlyByCompatibleManagersUnlessPaired) {
  TPeer a({.Name = "A", .Group = "games"});
  TPeer match({.Name = "Match", .Group = "games"});
  TPeer other({.Name = "Other", .Group = "office"});
  a.Manager->DiscoverManagersFiltered({"games"}, {}, 150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery"));
  TTetheringManagerInfo info;
  EXPECT_TRUE(a.FindRemote(match.Id(), info));
  EXPECT_FALSE(a.FindRemote(other.Id(), info));
  // A profile text matches as well as a group.
  a.Manager->DiscoverManagersFiltered({}, {"OtherProfile"}, 150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery", 2));
  ASSERT_TRUE(a.FindRemote(other.Id(), info));

  // Once paired, the filter is not applied.
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + other.Id()));
  a.Manager->DiscoverManagersFiltered({"nothing"}, {"nothing"}, 150, std::string());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery", 3));
  EXPECT_EQ(a.Events.Entries().back().Text, "Found:1");
}

// With B's connection string as the target, the discovery goes to B alone, so C is never found
// even though it is listening.
TEST_F(TDiscoveryTest, TargetedDiscoveryReachesOnlyTheTargets) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  TPeer c({.Name = "C"});
  a.Manager->DiscoverManagers(150, b.Manager->Adapters()[0]->AdapterConnectionString());
  ASSERT_TRUE(a.Events.WaitFor("EndManagersDiscovery"));
  TTetheringManagerInfo info;
  EXPECT_TRUE(a.FindRemote(b.Id(), info));
  EXPECT_FALSE(a.FindRemote(c.Id(), info));
}

// The message names the manager by its identifier.
TEST_F(TDiscoveryTest, DiscoveryWhileDisabledFailsWithTheIdentifier) {
  TPeer a({.Name = "A"});
  a.Manager->SetEnabled(false);
  try {
    a.Manager->DiscoverManagers(100, std::string());
    FAIL() << "discovery on a disabled manager";
  } catch (const ETetheringException& e) {
    EXPECT_EQ(std::string(e.what()), "Manager " + a.Id() + " is disabled");
  }
}

// The tap drops B's TetheringBeginProfiles, so A's 50 ms timer reports zero profiles. Replaying
// the held text into A's command queue then produces a second ":1" report, the first having come
// from PairAndListProfiles. For the second round the list is cancelled before the replay, so the
// counts stay at 2 and 1.
TEST_F(TDiscoveryTest, ProfileListAfterItsTimeOutIsASecondReportAndACancelledOneIsDropped) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairAndListProfiles(b);
  TTetheringManagerInfo info = a.Remote(b);

  // Hold B's answer back until A's timer has fired.
  std::mutex heldLock;
  std::vector<std::string> held;
  // Returning false keeps the held text from reaching A; every other text passes.
  const TInProcessTap hold = [&](std::string_view, const std::string&, const std::string& AText) {
    if (AText.rfind("TetheringBeginProfiles|", 0) != 0) return true;
    std::scoped_lock lock(heldLock);
    held.push_back(AText);
    return false;
  };
  TInProcessNetwork::SetTap(hold);
  const auto heldCount = [&] {
    std::scoped_lock lock(heldLock);
    return held.size();
  };
  a.Manager->DiscoverProfiles(info, 50);
  ASSERT_TRUE(a.Events.WaitFor("EndProfilesDiscovery:0"));
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return heldCount() == 1; }));
  TInProcessNetwork::SetTap(nullptr);
  auto* thread = a.Manager->Adapters()[0]->CommThread();
  const auto replay = [&] {
    std::scoped_lock lock(heldLock);
    std::string text = held.back();
    text.pop_back();
    // The queue entry is B's connection string, then "|", then the held text without its final "~"
    // (removed by pop_back above).
    thread->CommandQueue().Enqueue(b.Manager->Adapters()[0]->AdapterConnectionString() + "|" + text);
  };
  replay();
  ASSERT_TRUE(a.Events.WaitFor("EndProfilesDiscovery:1", 2));

  TInProcessNetwork::SetTap(hold);
  a.Manager->DiscoverProfiles(info, 5000);
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return heldCount() == 2; }));
  a.Manager->CancelDiscoverProfiles(info);
  replay();
  ServeFor(milliseconds(200));
  EXPECT_EQ(a.Events.Count("EndProfilesDiscovery:1"), 2);
  EXPECT_EQ(a.Events.Count("EndProfilesDiscovery:0"), 1);
}

// The second list replaces B's profile entry instead of adding one. One profile remains, carrying
// the new text, and the second ":1" report follows the one from PairAndListProfiles.
TEST_F(TDiscoveryTest, RediscoveredProfilesAreReplacedNotDuplicated) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairAndListProfiles(b);
  TTetheringManagerInfo info = a.Remote(b);
  b.Profile->SetText("Renamed");
  a.Manager->DiscoverProfiles(info, 1000);
  ASSERT_TRUE(a.Events.WaitFor("EndProfilesDiscovery:1", 2));
  const auto profiles = a.Manager->RemoteProfiles().ToVector();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].ProfileText, "Renamed");
}

}  // namespace
}  // namespace tether::testing
