/*
 * Checks the pairing protocol between in-process peers by recording every text the network
 * carries. It covers the full password exchange with its SHA-1 digests, pairing without a
 * password, tokens stored and reused across restarts, wrong passwords and tokens, and repeated or
 * redundant pair requests. TTraffic taps the network for as long as it lives. MatchInOrder finds
 * each expected pattern in order, skipping unrelated texts, and returns the captured groups so the
 * challenge, digest and seed can be recomputed.
 */
#include <gtest/gtest.h>

#include <regex>

#include "peer_fixture.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/platform/sha1.h"

namespace tether::testing {
namespace {

using TPairingTest = ManagerCoreTest;

// Command texts that travelled between two connections, in order.
class TTraffic {
 public:
  TTraffic() {
    // Each text is recorded as "<target> <- <text>" and passed on by returning true. The lock is
    // needed because the tap and Texts() may run on different threads.
    TInProcessNetwork::SetTap([this](std::string_view, const std::string& ATo, const std::string& AText) {
      std::scoped_lock lock(FLock);
      FTexts.push_back(ATo + " <- " + AText);
      return true;
    });
  }
  // Clearing the tap here keeps later sends from reaching a destroyed object.
  ~TTraffic() { TInProcessNetwork::SetTap(nullptr); }
  TTraffic(const TTraffic&) = delete;
  TTraffic& operator=(const TTraffic&) = delete;
  // Returns a copy taken under the lock, so callers can iterate while sends continue.
  std::vector<std::string> Texts() const {
    std::scoped_lock lock(FLock);
    return FTexts;
  }

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FTexts;
};

std::string ConnectionOf(const TPeer& APeer) { return APeer.Manager->Adapters().front()->AdapterConnectionString(); }

// Finds each pattern in order in the traffic; returns the groups of each match.
using TMatches = std::vector<std::vector<std::string>>;
// The search resumes just after the previous match, so patterns must occur in this order. For
// example, patterns P1 and P2 over texts [x, P1, y, P2] match at indexes 1 and 3. On a miss every
// text is reported and the matches found so far are returned, which is why callers check the size.
TMatches MatchInOrder(const std::vector<std::string>& ATexts, const std::vector<std::string>& APatterns) {
  TMatches found;
  std::size_t next = 0;
  for (const std::string& pattern : APatterns) {
    const std::regex re(pattern);
    std::smatch match;
    while (next < ATexts.size() && !std::regex_match(ATexts[next], match, re)) ++next;
    if (next == ATexts.size()) {
      ADD_FAILURE() << "no text matches " << pattern;
      for (const std::string& text : ATexts) ADD_FAILURE() << text;
      return found;
    }
    found.emplace_back(match.begin(), match.end());
    ++next;
  }
  return found;
}

// Puts a backslash before every regex metacharacter so identifiers and connection strings match
// literally. For example, "InProcessA$9999" becomes "InProcessA\$9999", and braces in an
// identifier are escaped too.
std::string Quote(const std::string& AText) { return std::regex_replace(AText, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// The challenge in TetheringRequestPassword is answered with Sha1Hex(password + challenge).
// TetheringPairAccepted then carries a fresh seed, and both sides store Sha1Hex(password + seed)
// as their token.
TEST_F(TPairingTest, PasswordPairingExchangesTheEightCommandsOfTheProtocol) {
  TPeer a({.Name = "NameA", .Password = "secret"});
  TPeer b({.Name = "NameB", .Password = "secret"});
  a.Manager->SetText("TextA");
  b.Manager->SetText("TextB");
  const TTraffic traffic;
  a.PairAndListProfiles(b);

  const std::string A = Quote(ConnectionOf(a));
  const std::string B = Quote(ConnectionOf(b));
  const std::string IDA = Quote(a.Id());
  const std::string IDB = Quote(b.Id());
  // Captures a ten-character random field drawn from this alphabet.
  const std::string random = "([0-9A-Za-z+\\-/*_]{10})";
  // Profile fields inside the BeginProfiles parameter travel as "\|". The pattern therefore needs
  // an escaped backslash followed by an escaped bar for each one.
  const std::string profile = IDB + R"(\\\|)" + Quote(b.Profile->Identifier()) +
                              R"(\\\|NameBProfile\\\|\\\|TESTPROFILE\\\|0\\\|TESTPROTO,InProcessA,)" + B + ";";
  const TMatches lines = MatchInOrder(
      traffic.Texts(),
      {B + " <- TetheringDiscoverManagers\\|" + A + "\\|1\\|" + A + "~",
       A + " <- TetheringServerDiscovered\\|" + B + "\\|1\\|" + IDB + "\\|NameB\\|TextB\\|InProcessA~",
       B + " <- TetheringRequestPair\\|" + A + "\\|1\\|" + IDA + "\\|NameA\\|TextA\\|" + B + "\\|InProcessA~",
       A + " <- TetheringRequestPassword\\|" + B + "\\|1\\|" + IDB + "\\|" + random + "~",
       B + " <- TetheringPassword\\|" + A + "\\|1\\|([0-9a-f]{40})\\|" + IDA + "\\|NameA\\|TextA~",
       A + " <- TetheringPairAccepted\\|" + B + "\\|1\\|" + IDB + "\\|NameB\\|TextB\\|" + random + "~",
       B + " <- TetheringDiscoverProfiles\\|" + A + "\\|1~",
       A + " <- TetheringBeginProfiles\\|" + B + "\\|1\\|" + profile + "\nTetheringEndProfiles~"});
  ASSERT_EQ(lines.size(), 8u);
  // Group 1 of the fourth match is the challenge, of the fifth the digest, and of the sixth the
  // seed.
  const std::string challenge = lines[3][1];
  EXPECT_EQ(lines[4][1], Sha1Hex("secret" + challenge));
  const std::string seed = lines[5][1];
  EXPECT_NE(seed, challenge);
  // Both sides keep the token made from the password and the acceptance's seed.
  EXPECT_EQ(a.TokenLine(b), b.Id() + "=" + Sha1Hex("secret" + seed));
  EXPECT_EQ(b.TokenLine(a), a.Id() + "=" + Sha1Hex("secret" + seed));
  EXPECT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
}

TEST_F(TPairingTest, WithoutPasswordTheResponderAcceptsInOneRoundTripBeforeItReportsThePairing) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  const TTraffic traffic;
  // Whether the acceptance had gone out when B reported the pairing.
  std::atomic<bool> acceptSentBeforeReport{false};
  // The handler inspects the traffic at the moment B reports, so finding the acceptance there
  // shows it went out first.
  b.Manager->OnPairedFromLocal = [&](TObject*, const TTetheringManagerInfo& AInfo) {
    for (const std::string& text : traffic.Texts()) {
      if (text.find("<- TetheringPairAccepted|") != std::string::npos) acceptSentBeforeReport = true;
    }
    b.Events.Add("PairedFromLocal:" + AInfo.ManagerIdentifier);
  };
  a.PairWith(b);
  ASSERT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
  EXPECT_TRUE(acceptSentBeforeReport);
  const TMatches lines =
      MatchInOrder(traffic.Texts(), {".* <- TetheringRequestPair\\|.*", ".* <- TetheringPairAccepted\\|.*\\|EMPTYTOKEN~"});
  EXPECT_EQ(lines.size(), 2u);
  for (const std::string& text : traffic.Texts()) {
    EXPECT_EQ(text.find("TetheringRequestPassword"), std::string::npos) << text;
  }
  // Nothing was offered, so the initiator keeps no token.
  EXPECT_EQ(a.TokenLine(b), "");
  EXPECT_TRUE(a.IsPairedWith(b));
  EXPECT_TRUE(b.IsPairedWith(a));
}

TEST_F(TPairingTest, EqualPasswordsPairAtOnceAndHoldEqualTokens) {
  TPeer a({.Name = "A", .Password = "same"});
  TPeer b({.Name = "B", .Password = "same"});
  a.PairWith(b);
  ASSERT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
  // The token is the text after "<identifier>=" in the token line; both peers hold the same 40 hex
  // characters.
  const std::string tokenOfA = a.TokenLine(b).substr(b.Id().size() + 1);
  const std::string tokenOfB = b.TokenLine(a).substr(a.Id().size() + 1);
  EXPECT_EQ(tokenOfA.size(), 40u);
  EXPECT_EQ(tokenOfA, tokenOfB);
  EXPECT_TRUE(a.IsPairedWith(b));
  EXPECT_TRUE(b.IsPairedWith(a));
}

TEST_F(TPairingTest, StoredTokensPairWithoutPasswordUntilAnUnpairingForgetsThem) {
  auto storeA = std::make_shared<TMemoryStore>();
  auto storeB = std::make_shared<TMemoryStore>();
  storeA->Identifier = "{AAAAAAAA-0000-0000-0000-000000000001}";
  storeB->Identifier = "{BBBBBBBB-0000-0000-0000-000000000002}";
  {
    TPeer a({.Name = "A", .Password = "pw", .Store = storeA});
    TPeer b({.Name = "B", .Password = "pw", .Store = storeB});
    ASSERT_EQ(a.Id(), storeA->Identifier);
    a.AnswerPasswordsWith("pw");
    a.PairWith(b);
    EXPECT_EQ(a.Events.Count("PasswordRequest:" + b.Id()), 1);
  }
  // Each store now holds one token line, for the other peer.
  ASSERT_EQ(storeA->Lines.Count(), 1);
  ASSERT_EQ(storeB->Lines.Count(), 1);

  // Restarted with the same storages: the tokens prove the password.
  TPeer a({.Name = "A", .Password = "pw", .Store = storeA});
  TPeer b({.Name = "B", .Password = "pw", .Store = storeB});
  a.AnswerPasswordsWith("pw");
  const TTraffic traffic;
  a.PairWith(b);
  // With the tokens restored from the stores, TetheringPairingToken and TetheringGeneratedToken
  // replace the password request.
  EXPECT_EQ(a.Events.Count("PasswordRequest:" + b.Id()), 0);
  EXPECT_EQ(MatchInOrder(traffic.Texts(), {".* <- TetheringPairingToken\\|.*", ".* <- TetheringGeneratedToken\\|.*",
                                           ".* <- TetheringPairAccepted\\|.*\\|EMPTYTOKEN~"})
                .size(),
            3u);

  // Unpairing forgets the tokens on both sides; the password is asked again.
  a.Manager->UnPairManager(b.Id());
  ASSERT_TRUE(b.Events.WaitFor("UnPairManager:" + a.Id()));
  EXPECT_EQ(a.TokenLine(b), "");
  EXPECT_EQ(b.TokenLine(a), "");
  // Unpairing removed the stored line as well as the in-memory token.
  EXPECT_EQ(storeA->Lines.Count(), 0);
  a.PairWith(b);
  EXPECT_EQ(a.Events.Count("PasswordRequest:" + b.Id()), 1);
}

// The mismatch raises AuthErrorFromRemote on A and AuthErrorFromLocal on B, and neither side
// stores a token.
TEST_F(TPairingTest, WrongPasswordRaisesAuthenticationEventsOnBothSidesAndLeavesNoTokens) {
  TPeer a({.Name = "A", .Password = "mine"});
  TPeer b({.Name = "B", .Password = "theirs"});
  a.Discover();
  TTetheringManagerInfo info = a.Remote(b);
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("AuthErrorFromRemote:" + b.Id()));
  ASSERT_TRUE(b.Events.WaitFor("AuthErrorFromLocal:" + a.Id()));
  EXPECT_FALSE(a.IsPairedWith(b));
  EXPECT_FALSE(b.IsPairedWith(a));
  EXPECT_EQ(a.TokenLine(b), "");
  EXPECT_EQ(b.TokenLine(a), "");
  // The handler's answer is what goes out: with the right one the pairing works.
  a.AnswerPasswordsWith("theirs");
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + b.Id()));
  EXPECT_EQ(a.Events.Count("PasswordRequest:" + b.Id()), 1);
}

// Mismatched stored tokens are denied with authentication events on both sides and both stores
// drop their lines. The next attempt then falls back to the shared password and pairs.
TEST_F(TPairingTest, WrongTokenIsDeniedAndTheNextAttemptAsksForThePassword) {
  auto storeA = std::make_shared<TMemoryStore>();
  auto storeB = std::make_shared<TMemoryStore>();
  storeA->Identifier = "{AAAAAAAA-0000-0000-0000-000000000003}";
  storeB->Identifier = "{BBBBBBBB-0000-0000-0000-000000000004}";
  // Each side holds a token for the other, but they do not match.
  storeA->Lines.Add(storeB->Identifier + "=" + std::string(40, 'a'));
  storeB->Lines.Add(storeA->Identifier + "=" + std::string(40, 'b'));
  TPeer a({.Name = "A", .Password = "pw", .Store = storeA});
  TPeer b({.Name = "B", .Password = "pw", .Store = storeB});
  a.Discover();
  TTetheringManagerInfo info = a.Remote(b);
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("AuthErrorFromRemote:" + b.Id()));
  ASSERT_TRUE(b.Events.WaitFor("AuthErrorFromLocal:" + a.Id()));
  EXPECT_EQ(storeA->Lines.Count(), 0);
  EXPECT_EQ(storeB->Lines.Count(), 0);
  a.Manager->PairManager(info);
  ASSERT_TRUE(a.Events.WaitFor("PairedToRemote:" + b.Id()));
}

// A request to a manager that is already paired puts no text on the network within 100 ms.
TEST_F(TPairingTest, PairingAnAlreadyPairedManagerSendsNothing) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairWith(b);
  // Both profile lists have gone by: nothing is on its way.
  ASSERT_TRUE(a.Events.WaitFor("EndProfilesDiscovery:1"));
  ASSERT_TRUE(b.Events.WaitFor("EndProfilesDiscovery:1"));
  const TTraffic traffic;
  TTetheringManagerInfo info = a.Remote(b);
  a.Manager->PairManager(info);
  ServeFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(traffic.Texts().empty());
}

// Clearing only A's paired list makes A send a fresh request. B, still paired, first unpairs A and
// then pairs it again, and its profile is told once that A disconnected.
TEST_F(TPairingTest, RemoteUnpairingAndRepeatedPairRequestUnpairTheResponder) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairWith(b);
  ASSERT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id()));
  // A forgets B locally only; its next pair request starts over at B.
  TTetheringManagerInfo info = a.Remote(b);
  a.Manager->PairedManagers().Clear();
  a.Manager->PairManager(info);
  ASSERT_TRUE(b.Events.WaitFor("UnPairManager:" + a.Id()));
  ASSERT_TRUE(b.Events.WaitFor("PairedFromLocal:" + a.Id(), 2));
  EXPECT_EQ(b.Profile->Calls.Copy(&TProfileCalls::DisconnectedManagers), std::vector<std::string>{a.Id()});
}

}  // namespace
}  // namespace tether::testing
