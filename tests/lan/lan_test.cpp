// Peers as processes on a LAN of network namespaces: what people see of
// discovery, pairing and shutdown through tether-peer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/lan/child_process.h"
#include "tests/lan/lan.h"
#include "tests/lan/peer_lines.h"
#include "tests/support/network_namespace.h"

namespace tether::testing {
namespace {

// Short discoveries keep the tests quick; the LAN answers in milliseconds.
const std::string kTimeout = "1500";

struct TAdapterCase {
  const char* Adapter;
  bool Ipv6;
};

void PrintTo(const TAdapterCase& ACase, std::ostream* AStream) { *AStream << ACase.Adapter; }

std::string Address(const TLan& ALan, int AHost, bool AIpv6) {
  return AIpv6 ? ALan.Host(AHost).Ipv6 : ALan.Host(AHost).Ipv4;
}

// The n-th line (from 1) that satisfies APredicate.
std::function<bool(const std::string&)> Nth(int AN, std::function<bool(const std::string&)> APredicate) {
  return [AN, predicate = std::move(APredicate), seen = 0](const std::string& ALine) mutable {
    return predicate(ALine) && ++seen == AN;
  };
}

int FileMode(const std::string& APath) {
  struct stat status {};
  return stat(APath.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

std::vector<std::string> FileLines(const std::string& APath) {
  std::ifstream file(APath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The token a storage file keeps for that manager, empty without one.
std::string StoredToken(const std::string& APath, const std::string& AManager) {
  for (const std::string& line : FileLines(APath)) {
    if (line.rfind(AManager + "=", 0) == 0) return line.substr(AManager.size() + 1);
  }
  return {};
}

// Starts a listener and waits until it is ready on AAdapter; its identifier.
std::string StartListener(std::unique_ptr<TChildProcess>& AProcess, const TLan& ALan, int AHost,
                          std::vector<std::string> AArgs, const std::string& AAdapter = "Network") {
  AArgs.insert(AArgs.begin(), "listen");
  AProcess = StartPeer(ALan, AHost, std::move(AArgs));
  const auto self = AProcess->WaitForLine(LineOf("self"));
  const auto ready = AProcess->WaitForLine(LineOf("ready", {AAdapter}));
  EXPECT_TRUE(self && ready) << AProcess->Describe();
  return self ? Fields(*self)[1] : std::string();
}

class LanAdapterTest : public ::testing::TestWithParam<TAdapterCase> {};

TEST_P(LanAdapterTest, FindsAndPairsUnderAPassword) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  const TAdapterCase& param = GetParam();
  const std::string adapter = param.Adapter;
  TTempDir files;
  const std::string right = files.Write("right", "open sesame\n");
  const std::string wrong = files.Write("wrong", "let me in\n");
  TLan lan(2);

  std::unique_ptr<TChildProcess> listener = StartPeer(
      lan, 2, {"listen", "--text", "Other", "--password-file", right, "--adapters", adapter});
  const auto self = listener->WaitForLine(LineOf("self"));
  ASSERT_TRUE(self) << listener->Describe();
  const std::string listenerId = Fields(*self)[1];
  const auto ready = listener->WaitForLine(LineOf("ready", {adapter}));
  ASSERT_TRUE(ready) << listener->Describe();
  EXPECT_TRUE(ConnectsTo(Fields(*ready)[2], Address(lan, 2, param.Ipv6), 2020)) << listener->Describe();

  // Discovery: the answer carries the address the listener learnt, never "EMPTYTOKEN$…".
  auto discover = StartPeer(lan, 1, {"discover", "--adapters", adapter, "--timeout", kTimeout});
  ASSERT_EQ(discover->WaitForExit(), 0) << discover->Describe();
  const auto found = discover->WaitForLine(LineOf("manager", {listenerId}), 0ms);
  ASSERT_TRUE(found) << discover->Describe();
  const std::vector<std::string> manager = Fields(*found);
  EXPECT_EQ(manager[3], "Other");
  EXPECT_EQ(manager[5], adapter);
  EXPECT_TRUE(ConnectsTo(manager[4], Address(lan, 2, param.Ipv6), 2020)) << *found;

  // The right password: both sides report the pairing; the asker unpairs as it leaves.
  auto pair = StartPeer(lan, 1, {"pair", "--match-text", "Other", "--text", "Friend", "--password-file", right,
                                 "--adapters", adapter, "--timeout", kTimeout});
  ASSERT_EQ(pair->WaitForExit(), 0) << pair->Describe();
  EXPECT_TRUE(pair->WaitForLine(LineOf("password-requested", {listenerId}), 0ms)) << pair->Describe();
  EXPECT_TRUE(pair->WaitForLine(LineOf("paired", {listenerId, "Other"}), 0ms)) << pair->Describe();
  // The listener's profile is not visible: an empty list.
  EXPECT_TRUE(pair->WaitForLine(LineOf("end-profiles", {"0"}), 0ms)) << pair->Describe();
  const auto pairedFrom = listener->WaitForLine(ManagerLineWithText("paired-from-local", "Friend"));
  ASSERT_TRUE(pairedFrom) << listener->Describe();
  const std::vector<std::string> asker = Fields(*pairedFrom);
  EXPECT_TRUE(ConnectsTo(asker[4], Address(lan, 1, param.Ipv6), 2020)) << *pairedFrom;
  // The asker unpairs and stops at once; its unpair request (TCP) and its
  // shutdown notice (datagram) may be handled in either order.
  const auto gone = [&](const std::string& ALine) {
    return LineOf("unpaired", {asker[1]})(ALine) || LineOf("remote-shutdown", {asker[1]})(ALine);
  };
  EXPECT_TRUE(listener->WaitForLine(gone)) << listener->Describe();

  // A wrong password: refused on both sides.
  auto intruder = StartPeer(lan, 1, {"pair", "--match-text", "Other", "--text", "Intruder", "--password-file",
                                     wrong, "--adapters", adapter, "--timeout", kTimeout});
  EXPECT_EQ(intruder->WaitForExit(), 1) << intruder->Describe();
  EXPECT_TRUE(intruder->WaitForLine(LineOf("auth-error", {listenerId}), 0ms)) << intruder->Describe();
  EXPECT_FALSE(intruder->WaitForLine(LineOf("paired"), 0ms)) << intruder->Describe();
  const auto intruderSeen = listener->WaitForLine(ManagerLineWithText("new-manager", "Intruder"));
  ASSERT_TRUE(intruderSeen) << listener->Describe();
  EXPECT_TRUE(listener->WaitForLine(LineOf("auth-error-from-local", {Fields(*intruderSeen)[1]})))
      << listener->Describe();
}

INSTANTIATE_TEST_SUITE_P(Adapters, LanAdapterTest,
                         ::testing::Values(TAdapterCase{"Network", false}, TAdapterCase{"Network_V4", false},
                                           TAdapterCase{"Network_V6", true}),
                         [](const ::testing::TestParamInfo<TAdapterCase>& AInfo) {
                           return std::string(AInfo.param.Adapter);
                         });

TEST(LanTest, PairsWithoutPasswordsAndAgainByToken) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  TTempDir files;
  const std::string right = files.Write("right", "open sesame\n");
  const std::string wrong = files.Write("wrong", "let me in\n");
  const std::string askerStore = files.Path("asker.store");
  const std::string guardedStore = files.Path("guarded.store");
  TLan lan(3);
  std::unique_ptr<TChildProcess> open;
  std::unique_ptr<TChildProcess> guarded;
  const std::string openId = StartListener(open, lan, 2, {"--text", "Open"});
  const std::string guardedId =
      StartListener(guarded, lan, 3, {"--text", "Guarded", "--password-file", right, "--storage", guardedStore});
  ASSERT_FALSE(openId.empty() || guardedId.empty());

  // No password on either side: granted without being asked for one.
  auto plain = StartPeer(lan, 1, {"pair", "--match-text", "Open", "--timeout", kTimeout});
  ASSERT_EQ(plain->WaitForExit(), 0) << plain->Describe();
  EXPECT_TRUE(plain->WaitForLine(LineOf("paired", {openId, "Open"}), 0ms)) << plain->Describe();
  EXPECT_FALSE(plain->WaitForLine(LineOf("password-requested"), 0ms)) << plain->Describe();

  // First pairing by password; leaving without unpairing keeps the tokens.
  auto first = StartPeer(lan, 1, {"pair", "--match-text", "Guarded", "--password-file", right, "--storage",
                                  askerStore, "--no-unpair", "--timeout", kTimeout});
  ASSERT_EQ(first->WaitForExit(), 0) << first->Describe();
  EXPECT_TRUE(first->WaitForLine(LineOf("password-requested", {guardedId}), 0ms)) << first->Describe();
  const auto firstPairing = guarded->WaitForLine(LineOf("paired-from-local"));
  ASSERT_TRUE(firstPairing) << guarded->Describe();
  const std::string askerId = Fields(*firstPairing)[1];
  ASSERT_TRUE(guarded->WaitForLine(LineOf("remote-shutdown", {askerId}))) << guarded->Describe();

  // Storage files hold tokens: readable by their owner only, one token shared by both sides.
  EXPECT_EQ(FileMode(askerStore), 0600);
  EXPECT_EQ(FileMode(guardedStore), 0600);
  ASSERT_FALSE(FileLines(askerStore).empty());
  EXPECT_EQ(FileLines(askerStore)[0], askerId);
  const std::string token = StoredToken(askerStore, guardedId);
  ASSERT_FALSE(token.empty()) << "no token for " << guardedId << " in " << askerStore;
  EXPECT_EQ(StoredToken(guardedStore, askerId), token);

  // The same asker, now with a wrong password: the token pairs it, no password is asked for.
  auto second = StartPeer(lan, 1, {"pair", "--match-text", "Guarded", "--password-file", wrong, "--storage",
                                   askerStore, "--timeout", kTimeout});
  ASSERT_EQ(second->WaitForExit(), 0) << second->Describe();
  EXPECT_TRUE(second->WaitForLine(LineOf("paired", {guardedId, "Guarded"}), 0ms)) << second->Describe();
  EXPECT_FALSE(second->WaitForLine(LineOf("password-requested"), 0ms)) << second->Describe();
  EXPECT_TRUE(guarded->WaitForLine(Nth(2, LineOf("paired-from-local", {askerId})))) << guarded->Describe();
  // Its unpairing on leaving forgets the token.
  EXPECT_TRUE(StoredToken(askerStore, guardedId).empty());

  for (const TChildProcess* process : {open.get(), guarded.get(), plain.get(), first.get(), second.get()}) {
    EXPECT_EQ(process->Describe().find(token), std::string::npos) << "a token was printed:\n" << process->Describe();
  }
}

TEST(LanTest, ReportsAManagerThatStops) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  TLan lan(2);
  std::unique_ptr<TChildProcess> watcher;
  std::unique_ptr<TChildProcess> other;
  ASSERT_FALSE(StartListener(watcher, lan, 1, {"--text", "Watcher"}).empty());
  const std::string otherId = StartListener(other, lan, 2, {"--text", "Other"});
  ASSERT_FALSE(otherId.empty());
  ASSERT_TRUE(watcher->WaitForLine(LineOf("new-manager", {otherId}))) << watcher->Describe();

  EXPECT_EQ(other->Terminate(), 0) << other->Describe();
  // Known and paired counts after the manager forgot it: nothing left.
  EXPECT_TRUE(watcher->WaitForLine(LineOf("remote-shutdown", {otherId, "0", "0"}))) << watcher->Describe();
}

TEST(LanTest, ManagersOnOneHostTakeTheNextFreePorts) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  TLan lan(2);
  const std::string host = lan.Host(1).Ipv4;
  std::vector<std::unique_ptr<TChildProcess>> peers(3);
  std::vector<std::string> ids;
  const std::vector<std::string> texts{"First", "Second", "Third"};
  for (std::size_t i = 0; i < peers.size(); ++i) {
    ids.push_back(StartListener(peers[i], lan, 1, {"--text", texts[i]}));
    const auto ready = peers[i]->WaitForLine(LineOf("ready"), 0ms);
    ASSERT_TRUE(ready) << peers[i]->Describe();
    EXPECT_TRUE(ConnectsTo(Fields(*ready)[2], host, 2020 + static_cast<int>(i))) << *ready;
  }

  // Announcements go to every port, so each earlier manager hears each later one.
  for (std::size_t earlier = 0; earlier < peers.size(); ++earlier) {
    for (std::size_t later = earlier + 1; later < peers.size(); ++later) {
      const auto seen = peers[earlier]->WaitForLine(LineOf("new-manager", {ids[later]}));
      ASSERT_TRUE(seen) << peers[earlier]->Describe();
      EXPECT_TRUE(ConnectsTo(Fields(*seen)[4], host, 2020 + static_cast<int>(later))) << *seen;
    }
  }

  // And a discovery from another host reaches all three.
  auto discover = StartPeer(lan, 2, {"discover", "--timeout", kTimeout});
  ASSERT_EQ(discover->WaitForExit(), 0) << discover->Describe();
  for (std::size_t i = 0; i < peers.size(); ++i) {
    const auto found = discover->WaitForLine(LineOf("manager", {ids[i]}), 0ms);
    ASSERT_TRUE(found) << discover->Describe();
    EXPECT_TRUE(ConnectsTo(Fields(*found)[4], host, 2020 + static_cast<int>(i))) << *found;
  }
}

TEST(LanTest, DiscoveryGoesToItsTargets) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  TLan lan(2);
  std::unique_ptr<TChildProcess> listener;
  const std::string listenerId = StartListener(listener, lan, 2, {"--text", "Other"});
  ASSERT_FALSE(listenerId.empty());

  struct TCase {
    std::vector<std::string> Targets;
    bool Finds;
  };
  const std::vector<TCase> cases{
      {{"10.88.0.0"}, true},                              // the /24 range, host by host
      {{"no-such-host.invalid", lan.Host(2).Ipv4}, true},  // an unresolvable name is skipped
      {{lan.Host(1).Ipv4}, false},                        // a target replaces the broadcast
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"discover", "--timeout", kTimeout};
    for (const std::string& target : c.Targets) args.insert(args.end(), {"--target", target});
    auto discover = StartPeer(lan, 1, args);
    ASSERT_EQ(discover->WaitForExit(), 0) << discover->Describe();
    EXPECT_EQ(discover->WaitForLine(LineOf("manager", {listenerId}), 0ms).has_value(), c.Finds)
        << discover->Describe();
  }
}

}  // namespace
}  // namespace tether::testing
