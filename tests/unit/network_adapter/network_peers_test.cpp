/*
 * Runs managers and communication objects over the real network transport inside this process's
 * private network, with the adapter type as a test parameter. LearnedAddress polls until an
 * adapter's connection string no longer starts with EMPTYTOKEN; tests then discover, pair and
 * destroy peers. Other tests occupy the fixed ports beforehand, call the UDP communication
 * thread's sending directly, inject datagrams, split TCP writes, and time a shutdown during a
 * range discovery.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/main_thread_wait.h"
#include "tests/unit/manager_core/peer_fixture.h"
#include "tether/comm/network_comm.h"
#include "tether/comm/network_server_comm.h"
#include "tether/comm/network_server_comm_udp.h"
#include "tether/exceptions.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/network_adapter/network_adapter_v4_udp.h"
#include "tether/network_adapter/network_communication_thread_udp.h"

// Managers of one process over the real transport, in this test process's
// own private network (10.77.0.1, fd77::1).

namespace tether::testing {
namespace {

// Assumes the peer allows a single adapter, so the front one is the only one.
TTetheringAdapter& OnlyAdapter(TPeer& APeer) { return *APeer.Manager->Adapters().front(); }

// Waits until the adapter has seen its own announcement come back.
std::string LearnedAddress(TPeer& APeer) {
  std::string address;
  // The wait's result is ignored. On time-out the last string read, possibly still starting with
  // EMPTYTOKEN, is returned, and the caller's comparison fails.
  ServeUntilOrTimeout([&] {
    address = OnlyAdapter(APeer).AdapterConnectionString();
    return !address.starts_with("EMPTYTOKEN");
  });
  return address;
}

class NetworkPeers : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { TETHER_REQUIRE_PRIVATE_NETWORK(); }
  TPeerOptions Options(const char* AName) const {
    // Both peers share the password "secret", so pairing succeeds.
    return TPeerOptions{.Name = AName, .Password = "secret", .AllowedAdapters = GetParam()};
  }
  // The address part the private network gives this adapter type.
  std::string Host() const { return std::string(GetParam()) == "Network_V6" ? "fd77::1" : "10.77.0.1"; }
};

TEST_P(NetworkPeers, FindPairListProfilesAndHearTheShutdown) {
  TPeer a(Options("A"));
  auto b = std::make_unique<TPeer>(Options("B"));
  // A takes the first port, 2020, and B, created after it, gets 2021.
  ASSERT_EQ(LearnedAddress(a), Host() + "$2020");
  ASSERT_EQ(LearnedAddress(*b), Host() + "$2021");

  // 500 ms leaves real sockets more time than the default 150 ms.
  a.Discover(500);
  const TTetheringManagerInfo found = a.Remote(*b);
  EXPECT_EQ(found.ManagerText, b->Manager->Text());
  // The found record's connection string for this adapter type must equal B's learned address.
  EXPECT_EQ(TTetheringManagerInfoHelper::GetConnectionString(found, GetParam()), Host() + "$2021");

  a.PairAndListProfiles(*b);
  // B, the side that was asked, raises PairedFromLocal for A.
  ASSERT_TRUE(b->Events.WaitFor("PairedFromLocal:" + a.Id()));
  EXPECT_TRUE(a.IsPairedWith(*b));
  EXPECT_TRUE(b->IsPairedWith(a));

  const std::string bId = b->Id();
  b.reset();
  ASSERT_TRUE(a.Events.WaitFor("RemoteShutdown:" + bId));
  TTetheringManagerInfo gone;
  EXPECT_FALSE(a.FindRemote(bId, gone));
  EXPECT_TRUE(a.Manager->PairedManagers().ToVector().empty());
}

// A offers "wrong" against B's "secret". A hears the refusal from the remote side, B reports it
// locally, and no pairing remains.
TEST_P(NetworkPeers, WrongPasswordIsRefusedOnBothSides) {
  TPeer a(TPeerOptions{.Name = "A", .Password = "wrong", .AllowedAdapters = GetParam()});
  TPeer b(Options("B"));
  a.Discover(500);
  a.Manager->PairManager(a.Remote(b));
  ASSERT_TRUE(a.Events.WaitFor("AuthErrorFromRemote:" + b.Id()));
  ASSERT_TRUE(b.Events.WaitFor("AuthErrorFromLocal:" + a.Id()));
  EXPECT_FALSE(a.IsPairedWith(b));
}

// Each NetworkPeers test runs once for "Network", once for "Network_V4" and once for "Network_V6".
INSTANTIATE_TEST_SUITE_P(AdapterTypes, NetworkPeers, ::testing::Values("Network", "Network_V4", "Network_V6"));

// Servers occupy 2020 and 2021 first, so the manager's adapter must move on to 2022.
TEST(NetworkPorts, TakenPortsMakeTheManagerListenOnTheNextFreeOne) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  std::vector<std::unique_ptr<TTetheringNetworkServerComm>> taken;
  for (const char* port : {"2020", "2021"}) {
    taken.push_back(std::make_unique<TTetheringNetworkServerComm>(TIPVersion::IP_IPv4));
    taken.back()->SetTarget(port);
    ASSERT_TRUE(taken.back()->StartServer()) << port;
  }
  TPeer peer(TPeerOptions{.Name = "Third", .AllowedAdapters = "Network"});
  EXPECT_EQ(LearnedAddress(peer), "10.77.0.1$2022");
}

// Exposes the sending of the thread to the test.
class TSendingThread : public TTetheringNetworkManagerCommunicationThread_UDP {
 public:
  using TTetheringNetworkManagerCommunicationThread_UDP::TTetheringNetworkManagerCommunicationThread_UDP;
  using TTetheringNetworkManagerCommunicationThread_UDP::DoSendCommand;
};

// Two discover-profiles commands travel over one TCP connection, so two blocks arrive after a
// single connect. A pair request opens a new connection, which raises the connect count to two.
TEST(NetworkSending, OneConnectionServesAPeerUntilAPairRequest) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  std::atomic<int> connects{0};
  std::atomic<int> blocks{0};
  TTetheringNetworkServerComm peer(TIPVersion::IP_IPv4);
  peer.OnConnect = [&](TTetheringCustomComm&) { ++connects; };
  // Each non-empty read counts as one block, and waking the main thread makes its wait re-check
  // the count.
  peer.OnExecute = [&](TTetheringCustomComm& AConnection) {
    if (!AConnection.ReadData().empty()) ++blocks;
    WakeMainThread();
  };
  peer.SetTarget("2030");
  ASSERT_TRUE(peer.StartServer());

  TTetheringNetworkAdapterV4_UDP adapter;
  TSendingThread thread(&adapter, TIPVersion::IP_IPv4);
  const std::string to = "10.77.0.1$2030";
  thread.DoSendCommand(to, "TetheringDiscoverProfiles|10.77.0.1$2020|1~");
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return blocks >= 1; }));
  thread.DoSendCommand(to, "TetheringDiscoverProfiles|10.77.0.1$2020|1~");
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return blocks >= 2; }));
  EXPECT_EQ(connects, 1);
  thread.DoSendCommand(to, "TetheringRequestPair|10.77.0.1$2020|1|{A}|A|T|10.77.0.1$2030~");
  ASSERT_TRUE(ServeUntilOrTimeout([&] { return blocks >= 3; }));
  EXPECT_EQ(connects, 2);

  // Nothing listens on 2031, so the send throws ETetheringException.
  EXPECT_THROW(thread.DoSendCommand("10.77.0.1$2031", "TetheringDiscoverProfiles|x$1|1~"), ETetheringException);
}

// Received traffic on the real sockets: a datagram carrying two commands,
// and a TCP message written in two parts.
TEST(NetworkReceiving, DatagramsAndTcpMessagesReachTheManagerWhole) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  TPeer peer(TPeerOptions{.Name = "Listener", .AllowedAdapters = "Network"});
  ASSERT_EQ(LearnedAddress(peer), "10.77.0.1$2020");

  TTetheringNetworkServerCommUDP udp(TIPVersion::IP_IPv4);
  udp.SetTarget("2035");
  ASSERT_TRUE(udp.StartServer());
  // One datagram carries two commands, each ended by "~", and both must reach the manager in
  // order.
  const std::string two = "TetheringNewManager|EMPTYTOKEN$2035|1|{FIRST}|First|One|2035~"
                          "TetheringNewManager|EMPTYTOKEN$2035|1|{SECOND}|Second|Two|2035~";
  // The datagram goes to port 2020, where the listener's adapter took its port.
  udp.BroadcastData(std::vector<uint8_t>(two.begin(), two.end()), "10.77.0.1", 2020, 2020);
  ASSERT_TRUE(peer.Events.WaitFor("NewManager:{SECOND}"));
  std::vector<std::string> seen;
  for (const TEventLog::TEntry& entry : peer.Events.Entries()) {
    if (entry.Text.starts_with("NewManager:{")) seen.push_back(entry.Text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"NewManager:{FIRST}", "NewManager:{SECOND}"}));

  TTetheringNetworkComm tcp(TIPVersion::IP_IPv4);
  ASSERT_TRUE(tcp.Connect("10.77.0.1$2020"));
  const std::string message = "TetheringNewManager|10.77.0.1$2036|1|{THIRD}|Third|Three|2036~";
  // The message is split at its midpoint and the first half is sent alone, so the receiver must
  // hold it until the rest, ending in "~", arrives.
  const std::size_t half = message.size() / 2;
  tcp.WriteData(std::vector<uint8_t>(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(half)));
  ServeFor(std::chrono::milliseconds(200));  // lets the first part arrive on its own
  tcp.WriteData(std::vector<uint8_t>(message.begin() + static_cast<std::ptrdiff_t>(half), message.end()));
  EXPECT_TRUE(peer.Events.WaitFor("NewManager:{THIRD}"));
}

// A range discovery on a network where nobody answers address resolution
// fills the socket's send buffer; stopping the manager must not wait for
// all 254 hosts.
TEST(NetworkStopping, AManagerStopsWhileARangeDiscoveryIsSending) {
  TETHER_REQUIRE_PRIVATE_NETWORK();
  auto peer = std::make_unique<TPeer>(TPeerOptions{.Name = "Ranging", .AllowedAdapters = "Network"});
  ASSERT_FALSE(LearnedAddress(*peer).starts_with("EMPTYTOKEN"));
  peer->Manager->DiscoverManagers(100, std::string("10.77.0.0"));
  ServeFor(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  // Destroying the peer stops its manager, and the elapsed time is measured from here.
  peer.reset();
  // Sending to every host takes about a minute here; one blocked send, a few seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

}  // namespace
}  // namespace tether::testing
