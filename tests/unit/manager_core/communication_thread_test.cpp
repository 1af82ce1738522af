/*
 * Drives an in-process manager's communication thread both directly and through pairs of peers. It
 * checks which answer each incoming command gets in each pairing state, which adapter answers a
 * pair request, and how many parameters a version-0 pair request carries. It also checks that the
 * adapter trace never shows a digest, challenge or seed. The table test forces the state kept for
 * one remote connection before calling ProcessResponse, so each case depends only on its own
 * Before state and the peer's settings. Peer tests go through the in-process network, where a tap
 * set on TInProcessNetwork sees every text sent and is cleared before its captured locals go away.
 */
#include <gtest/gtest.h>

#include "peer_fixture.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/secret_mask.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_log.h"

namespace tether::testing {
namespace {

using std::chrono::milliseconds;
using TCommunicationThreadTest = ManagerCoreTest;

// Every table case uses this one key, so each SetState overwrites whatever the previous case left
// for it.
const std::string Remote = "InProcessA$9999";  // a connection nobody listens on

// One table row: the state forced for Remote, the text received, the exact answer expected (empty
// when nothing is answered) and the state expected afterwards.
struct TStateCase {
  const char* Name;
  TPairingState Before;
  std::string Command;
  std::string Answer;  // with {C} for the own connection, {I} the identity
  TPairingState After;
};

// Replaces every occurrence of each placeholder with this peer's values. For example,
// "TetheringServerDiscovered|{C}|0|{I}~" becomes the first adapter's connection string, then
// "|0|", then the identifier followed by "|M|M~".
std::string Expand(std::string AText, const TPeer& APeer) {
  const auto replace = [&](const std::string& AKey, const std::string& AValue) {
    for (std::size_t at = AText.find(AKey); at != std::string::npos; at = AText.find(AKey)) {
      AText.replace(at, AKey.size(), AValue);
    }
  };
  replace("{C}", APeer.Manager->Adapters()[0]->AdapterConnectionString());
  // In a discovery answer the two fields after the identifier are the manager's name and text, and
  // both are M for this peer.
  replace("{I}", APeer.Id() + "|M|M");
  return AText;
}

// Answers are compared whole, including the "~" that ends each command text. Because each answer
// starts as "stale", an expected empty answer proves the out-parameter is cleared when nothing is
// answered. A version of 7 is answered with version 1, this side's own. A profile filter
// "x;MProfile" matches because one of its entries equals the profile text.
TEST_F(TCommunicationThreadTest, AnswersEachCommandAsThePairingStateSays) {
  const std::vector<TStateCase> cases = {
      {"discovery of version 0 gets three parameters", TPairingState::Waiting,
       "TetheringDiscoverManagers|" + Remote + "|0|9999", "TetheringServerDiscovered|{C}|0|{I}~",
       TPairingState::Waiting},
      {"discovery of version 1 gets the adapters", TPairingState::Waiting,
       "TetheringDiscoverManagers|" + Remote + "|1|9999", "TetheringServerDiscovered|{C}|1|{I}|InProcessA~",
       TPairingState::Waiting},
      {"a newer version is answered with ours", TPairingState::Waiting,
       "TetheringDiscoverManagers|" + Remote + "|7|9999", "TetheringServerDiscovered|{C}|1|{I}|InProcessA~",
       TPairingState::Waiting},
      {"filtered discovery that matches nothing", TPairingState::Waiting,
       "TetheringDiscoverManagers|" + Remote + "|1|9999|nogroup|EMPTYTOKEN", "", TPairingState::Waiting},
      {"filtered discovery matching the profile text", TPairingState::Waiting,
       "TetheringDiscoverManagers|" + Remote + "|1|9999|EMPTYTOKEN|x;MProfile",
       "TetheringServerDiscovered|{C}|1|{I}|InProcessA~", TPairingState::Waiting},
      {"pair request with six parameters", TPairingState::Waiting,
       "TetheringRequestPair|" + Remote + "|1|R|n|t|c|InProcessA|extra", "", TPairingState::Waiting},
      {"pair request from an unknown manager with other adapters", TPairingState::Waiting,
       "TetheringRequestPair|" + Remote + "|1|R|n|t|c|InProcessB", "", TPairingState::Waiting},
      {"a text that is no command", TPairingState::Paired, "garbage", "", TPairingState::Paired},
      {"an unexpected command ends a pair request", TPairingState::WaitingPairResponse,
       "TetheringDiscoverProfiles|" + Remote + "|1", "", TPairingState::Waiting},
      {"a denial ends it too", TPairingState::WaitingPairResponse, "TetheringPairDenied|" + Remote + "|1|R", "",
       TPairingState::Waiting},
      {"an unexpected command ends a password wait", TPairingState::WaitingPassword,
       "TetheringDiscoverProfiles|" + Remote + "|1", "", TPairingState::Waiting},
      // The version agreed by the discoveries above.
      {"profile list without visible profiles", TPairingState::Paired, "TetheringDiscoverProfiles|" + Remote + "|1",
       "TetheringBeginProfiles|{C}|1|TetheringEndProfiles~", TPairingState::Paired},
      {"paired discovery is answered without the filter", TPairingState::Paired,
       "TetheringDiscoverManagers|" + Remote + "|1|9999|nogroup|EMPTYTOKEN",
       "TetheringServerDiscovered|{C}|1|{I}|InProcessA~", TPairingState::Paired},
      {"paired discovery with any parameter count", TPairingState::Paired,
       "TetheringDiscoverManagers|" + Remote + "|1|9999|x|y|z|w", "TetheringServerDiscovered|{C}|1|{I}|InProcessA~",
       TPairingState::Paired},
      {"unpair request", TPairingState::Paired, "TetheringRequestUnPair|" + Remote + "|1|R|n|t", "",
       TPairingState::Waiting},
      {"something else in Paired", TPairingState::Paired, "TetheringHello|" + Remote + "|1", "",
       TPairingState::Waiting},
  };
  // Hiding the profile makes the paired profile list contain only the Begin and End markers.
  TPeer peer({.Name = "M"});
  peer.Profile->SetVisible(false);
  // Cases call ProcessResponse on the first adapter's thread directly, so each answer is read from
  // the out-parameter rather than from the network.
  TTetheringManagerCommunicationThread& thread = *peer.Manager->Adapters()[0]->CommThread();
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Forcing the state keeps a case from depending on the state the previous case moved to.
    thread.SetState(Remote, c.Before);
    std::string connection = "somewhere";
    std::string answer = "stale";
    thread.ProcessResponse(c.Command, connection, answer);
    EXPECT_EQ(answer, Expand(c.Answer, peer));
    EXPECT_EQ(thread.GetState(Remote), c.After);
  }
}

// An answer carrying this manager's own identifier adds no remote manager. An answer with a
// foreign identifier but no adapter field is stored with ManagerAdapters set to InProcessA, the
// type of the adapter that received it.
TEST_F(TCommunicationThreadTest, AServerDiscoveredAnswerOfOurOwnIsIgnored) {
  TPeer peer({.Name = "M"});
  TTetheringAdapter& adapter = *peer.Manager->Adapters()[0];
  std::string connection;
  std::string answer;
  adapter.CommThread()->ProcessResponse("TetheringServerDiscovered|" + Remote + "|1|" + peer.Id() + "|M|T|InProcessA",
                                        connection, answer);
  EXPECT_TRUE(adapter.RemoteManagers().IsEmpty());
  adapter.CommThread()->ProcessResponse("TetheringServerDiscovered|" + Remote + "|1|{R}|N|T", connection, answer);
  ASSERT_EQ(adapter.RemoteManagers().Count(), 1u);
  EXPECT_EQ(adapter.RemoteManagers()[0].ConnectionString, Remote);
  EXPECT_EQ(adapter.RemoteManagers()[0].ManagerAdapters, "InProcessA");
}

// B's first adapter is InProcessB, yet the pairing must still succeed once B has discovered A.
// This shows B's answering adapter is not simply its first one.
TEST_F(TCommunicationThreadTest, OnlyThePreferredAdapterAnswersAPairRequest) {
  const std::string both = "InProcessA|InProcessB";
  TPeer a({.Name = "A", .AllowedAdapters = both});
  // The same types in another order: the adapter is chosen by the slots
  // this side knows of the initiator.
  TPeer b({.Name = "B", .AllowedAdapters = "InProcessB;InProcessA"});
  a.Discover();
  TTetheringManagerInfo info = a.Remote(b);
  // Pins the request to A's first adapter, InProcessA.
  info.Adapter = a.Manager->Adapters()[0].get();
  a.Manager->PairManager(info);
  ServeFor(milliseconds(150));
  EXPECT_FALSE(a.IsPairedWith(b)) << "B does not know A yet, so no adapter of B may answer";

  // A's connection still waits for its answer and ignores the first request.
  b.Discover();
  b.Discover();
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + b.Id()));
  // B accepts before it reports, so its report may still be on its way.
  EXPECT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
}

// Both peers list the adapters in the same order. A request through A's second adapter
// (InProcessB) gets no answer within 150 ms, while the same request through the first adapter
// pairs.
TEST_F(TCommunicationThreadTest, APairRequestThroughTheSecondOfEqualAdapterListsGetsNoAnswer) {
  const std::string both = "InProcessA|InProcessB";
  TPeer a({.Name = "A", .AllowedAdapters = both});
  TPeer b({.Name = "B", .AllowedAdapters = both});
  a.Discover();
  TTetheringManagerInfo info = a.Remote(b);
  info.Adapter = a.Manager->Adapters()[1].get();
  a.Manager->PairManager(info);
  ServeFor(milliseconds(150));
  EXPECT_FALSE(a.IsPairedWith(b));
  info.Adapter = a.Manager->Adapters()[0].get();
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + b.Id()));
}

TEST_F(TCommunicationThreadTest, APairRequestTowardsVersionZeroHasFourParameters) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.Discover();
  TTetheringManagerInfo info = a.Remote(b);
  std::mutex lock;
  std::vector<std::string> requests;
  // The tap only records pair requests; returning true lets every text continue to its target.
  TInProcessNetwork::SetTap([&](std::string_view, const std::string&, const std::string& AText) {
    std::scoped_lock guard(lock);
    if (AText.rfind("TetheringRequestPair|", 0) == 0) requests.push_back(AText);
    return true;
  });
  // With Version forced to 0, the request ends after B's connection string, with no adapter list
  // after it. A version-1 request, shown in the pairing test's trace, carries that list.
  info.Version = 0;
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + b.Id()));
  // Cleared before the captured mutex and vector go out of scope, so no later send can reach them.
  TInProcessNetwork::SetTap(nullptr);
  const std::string own = a.Manager->Adapters()[0]->AdapterConnectionString();
  const std::string theirs = b.Manager->Adapters()[0]->AdapterConnectionString();
  std::scoped_lock guard(lock);
  EXPECT_EQ(requests, std::vector<std::string>{"TetheringRequestPair|" + own + "|0|" + a.Id() + "|A|A|" + theirs + "~"});
}

// Switches the adapter trace on for one test and everything off again, also
// when the test stops early.
class TAdapterTrace {
 public:
  // Registers a sink that appends each log line, then switches on the Adapter item so adapter
  // traffic is logged.
  TAdapterTrace() {
    TTetheringLog::RegisterLog([this](const std::string& ALine) { FLines.push_back(ALine); });
    TTetheringLog::AddLogItem(TTetheringLogItem::Adapter);
  }
  // Undoes the log settings and also clears any tap the test set. A failed assertion that ends the
  // test early therefore leaves no callback pointing at destroyed locals.
  ~TAdapterTrace() {
    TTetheringLog::RemoveLogItem(TTetheringLogItem::Adapter);
    TTetheringLog::RegisterLog(nullptr);
    TInProcessNetwork::SetTap(nullptr);
  }
  TAdapterTrace(const TAdapterTrace&) = delete;
  TAdapterTrace& operator=(const TAdapterTrace&) = delete;
  // Stops tracing and waits until every line written has arrived.
  std::vector<std::string> Finish() {
    TTetheringLog::RemoveLogItem(TTetheringLogItem::Adapter);
    EXPECT_TRUE(ServeUntilOrTimeout([] { return TTetheringLog::PendingCount() == 0; }))
        << TTetheringLog::PendingCount() << " lines pending, " << FLines.size() << " arrived";
    return FLines;
  }

 private:
  std::vector<std::string> FLines;  // main thread only
};

// The tap decodes each text without its final "~" and collects one field from each of three
// commands: the challenge (Params[1] of TetheringRequestPassword), the digest (Params[0] of
// TetheringPassword) and the seed (Params[3] of TetheringPairAccepted). No trace line may contain
// any of them, and some line must show the password command with "***" in place of the digest.
TEST_F(TCommunicationThreadTest, LogLinesNeverShowDigestsTokensOrSeeds) {
  TPeer a({.Name = "A", .Password = "pw"});
  TPeer b({.Name = "B", .Password = "pw"});
  std::mutex lock;
  std::vector<std::string> secrets;
  TAdapterTrace trace;
  TInProcessNetwork::SetTap([&](std::string_view, const std::string&, const std::string& AText) {
    TTetheringManagerCommand command;
    command.DecodeCommand(AText.substr(0, AText.size() - 1));
    std::scoped_lock guard(lock);
    if (command.CommandText == "TetheringRequestPassword") secrets.push_back(command.Params[1]);
    if (command.CommandText == "TetheringPassword") secrets.push_back(command.Params[0]);
    if (command.CommandText == "TetheringPairAccepted") secrets.push_back(command.Params[3]);
    return true;
  });
  a.PairWith(b);
  ASSERT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
  const std::vector<std::string> lines = trace.Finish();

  std::scoped_lock guard(lock);
  // Three entries mean one password round was made: each of the three commands crossed the network
  // once.
  ASSERT_EQ(secrets.size(), 3u);
  bool masked = false;
  for (const std::string& line : lines) {
    for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    masked = masked || (line.find("TetheringPassword|") != std::string::npos && line.find("|***|") != std::string::npos);
  }
  EXPECT_TRUE(masked);
}

// The hidden field is chosen by position for each pairing command, with or without the final "~".
// EMPTYTOKEN in an acceptance stays visible. An escaped "\|" counts as part of the hidden field.
// Texts too short to reach the field, other commands and the empty text pass through unchanged.
TEST(SecretMask, HidesTheSecretFieldOfEachPairingCommand) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TetheringRequestPassword|c|1|ID|R4nd0m+-/*~", "TetheringRequestPassword|c|1|ID|***~"},
      {"TetheringPairingToken|c|1|ID|R4nd0m", "TetheringPairingToken|c|1|ID|***"},
      {"TetheringPassword|c|1|0123abcd|ID|N|T~", "TetheringPassword|c|1|***|ID|N|T~"},
      {"TetheringGeneratedToken|c|1|ID|N|T|feedbeef~", "TetheringGeneratedToken|c|1|ID|N|T|***~"},
      {"TetheringPairAccepted|c|1|ID|N|T|S33d~", "TetheringPairAccepted|c|1|ID|N|T|***~"},
      {"TetheringPairAccepted|c|1|ID|N|T|EMPTYTOKEN~", "TetheringPairAccepted|c|1|ID|N|T|EMPTYTOKEN~"},
      {"TetheringPassword|c|1|a\\|b|ID|N|T", "TetheringPassword|c|1|***|ID|N|T"},
      {"TetheringDiscoverManagers|c|1|2020~", "TetheringDiscoverManagers|c|1|2020~"},
      {"TetheringPassword|c|1", "TetheringPassword|c|1"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(MaskCommandSecrets(text), shown) << text;
}

}  // namespace
}  // namespace tether::testing
