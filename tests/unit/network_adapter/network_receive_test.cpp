/*
 * Checks how the network communication thread turns received bytes into queued commands without
 * any real network. It uses a thread that is never started, on a UDP adapter whose manager belongs
 * to an in-process peer. UDP datagrams go in through DoOnReceiveData, TCP connections through
 * DoOnExecute with a scripted connection, and single commands through ProcessResponse. Each check
 * then drains the thread's command queue and compares each item, split into the connection it came
 * from and the command text, with the expected list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/unit/manager_core/peer_fixture.h"
#include "tether/comm/network_comm.h"
#include "tether/manager/manager_command.h"
#include "tether/network_adapter/network_adapter_v4_udp.h"
#include "tether/network_adapter/network_communication_thread_udp.h"

// What the network communication thread makes of received bytes, without a
// network: a thread that is never started, fed directly, its queue read back.

namespace tether::testing {
namespace {

// The address our own announcement is seen from; once that announcement arrives, the adapter takes
// this as its connection string.
constexpr const char* kOwnAddress = "10.77.0.1$2020";

// One queue item, split into the connection it is credited to and the command text; defaulted
// equality lets whole vectors be compared.
struct TQueued {
  std::string Connection;
  std::string Command;
  bool operator==(const TQueued&) const = default;
};

// Lets gtest print mismatching items in a readable form.
std::ostream& operator<<(std::ostream& AOut, const TQueued& AItem) {
  return AOut << "{" << AItem.Connection << " | " << AItem.Command << "}";
}

std::vector<uint8_t> Bytes(const std::string& AText) { return {AText.begin(), AText.end()}; }

// A thread on a stand-alone adapter whose manager is a real one, so that
// the thread knows its own identifier.
class NetworkReceiveTest : public ::testing::Test {
 protected:
  // FThread is built on the adapter and is never started, so the tests call its handlers directly
  // on this thread.
  NetworkReceiveTest()
      : FSelf(TPeerOptions{.Name = "Self", .AllowedAdapters = std::string(InProcessAdapterA)}),
        FThread(&FAdapter, TIPVersion::IP_IPv4) {
    FAdapter.SetManager(FSelf.Manager.get());
    // The local connection string starts as a placeholder with no host; an announcement carrying
    // our own identifier replaces it with the address it was seen from.
    FAdapter.SetLocalConnectionString("EMPTYTOKEN$2020");
  }
  // Detaches the manager in the destructor body, before any member is destroyed, so the adapter no
  // longer points at it.
  ~NetworkReceiveTest() override { FAdapter.SetManager(nullptr); }

  std::vector<TQueued> Queued() {
    std::vector<TQueued> items;
    // An empty string from Dequeue ends the loop, so this drains the queue completely and each
    // check sees only its own items.
    for (std::string item = FThread.CommandQueue().Dequeue(); !item.empty(); item = FThread.CommandQueue().Dequeue()) {
      const std::vector<std::string> parts = TTetheringManagerCommand::Split(item, '|');
      // An item that does not split into exactly two parts is reported and left out of the result.
      EXPECT_EQ(parts.size(), 2u) << item;
      if (parts.size() == 2) items.push_back({parts[0], parts[1]});
    }
    return items;
  }
  std::string Own() const { return FSelf.Id(); }

  // The declaration order is the construction order: the network guard comes before the peer, the
  // peer before the adapter that takes its manager, and the adapter before the thread that keeps
  // its address.
  TInProcessNetworkGuard FNetwork;
  TPeer FSelf;
  TTetheringNetworkAdapterV4_UDP FAdapter;
  TTetheringNetworkManagerCommunicationThread_UDP FThread;
};

TEST_F(NetworkReceiveTest, OwnAnnouncementTeachesTheAddressAndIsNotQueued) {
  // The datagram carries our own identifier, so the thread learns its address from it instead of
  // queueing it.
  FThread.DoOnReceiveData(kOwnAddress, Bytes("TetheringNewManager|EMPTYTOKEN$2020|1|" + Own() + "|Self||2020~"));
  EXPECT_EQ(FAdapter.AdapterConnectionString(), kOwnAddress);
  EXPECT_TRUE(Queued().empty());
  // From now on every datagram of our own is dropped too.
  FThread.DoOnReceiveData(kOwnAddress, Bytes("TetheringDiscoverManagers|10.77.0.1$2020|1|2020~"));
  EXPECT_TRUE(Queued().empty());
}

TEST_F(NetworkReceiveTest, AnnouncementOfAnotherKeepsItsPlaceholderAndTakesTheSeenHost) {
  // A bare "EMPTYTOKEN" stands for "EMPTYTOKEN$" and the declared port.
  FThread.DoOnReceiveData("10.77.0.9$2021",
                          Bytes("TetheringNewManager|EMPTYTOKEN|1|{OTHER}|Other|Text|2021~"));
  // Another manager's announcement leaves our placeholder untouched.
  EXPECT_EQ(FAdapter.AdapterConnectionString(), "EMPTYTOKEN$2020");
  // The trailing "~" is removed, and the bare placeholder is filled in with the declared port
  // 2021.
  EXPECT_EQ(Queued(), (std::vector<TQueued>{
                          {"10.77.0.9$2021", "TetheringNewManager|EMPTYTOKEN$2021|1|{OTHER}|Other|Text|2021"}}));
}

TEST_F(NetworkReceiveTest, DatagramsGiveOneItemPerCommandInOrder) {
  struct TCase {
    const char* Name;
    std::string Data;
    std::vector<TQueued> Expected;
  };
  const std::vector<TCase> cases{
      {"two commands", "TetheringDiscoverManagers|10.0.0.2$2025|1|2025~TetheringShutdown|10.0.0.2$2025|1|{X}~",
       {{"10.0.0.2$2025", "TetheringDiscoverManagers|10.0.0.2$2025|1|2025"},
        {"10.0.0.2$2025", "TetheringShutdown|10.0.0.2$2025|1|{X}"}}},
      // The sender's address as seen, with the port it declares.
      {"declared port", "TetheringDiscoverManagers|EMPTYTOKEN$2033|1|2033~",
       {{"10.0.0.2$2033", "TetheringDiscoverManagers|EMPTYTOKEN$2033|1|2033"}}},
      {"invalid command drops the rest",
       "TetheringShutdown|10.0.0.2$2025|1|{X}~garbage~TetheringShutdown|10.0.0.2$2025|1|{Y}~",
       {{"10.0.0.2$2025", "TetheringShutdown|10.0.0.2$2025|1|{X}"}}},
      {"empty pieces skipped", "TetheringShutdown|10.0.0.2$2025|1|{X}~~TetheringShutdown|10.0.0.2$2025|1|{Y}~",
       {{"10.0.0.2$2025", "TetheringShutdown|10.0.0.2$2025|1|{X}"},
        {"10.0.0.2$2025", "TetheringShutdown|10.0.0.2$2025|1|{Y}"}}},
      {"not UTF-8", "TetheringShutdown|10.0.0.2$2025|1|\xff~", {}},
  };
  // One thread serves every case, and Queued() empties the queue between them.
  for (const TCase& c : cases) {
    FThread.DoOnReceiveData("10.0.0.2$55000", Bytes(c.Data));
    EXPECT_EQ(Queued(), c.Expected) << c.Name;
  }
}

// An accepted connection whose reads come from a script; when the script
// runs out the peer has gone.
class TScriptedComm : public TTetheringNetworkComm {
 public:
  // The fixed address given here is the connection every command read from this connection is
  // credited to.
  explicit TScriptedComm(std::vector<std::string> AReads)
      : TTetheringNetworkComm(nullptr, "10.0.0.3$41000", TIPVersion::IP_IPv4), FReads(std::move(AReads)) {}

  bool Closed = false;

 protected:
  // Returns the next scripted read, or nothing once the script is used up.
  std::vector<uint8_t> DoReadData() override { return FNext < FReads.size() ? Bytes(FReads[FNext++]) : std::vector<uint8_t>{}; }
  // Reports disconnected as soon as the last read has been handed out, or after DoDisconnect.
  bool GetConnected() override { return !Closed && FNext < FReads.size(); }
  void DoDisconnect() override { Closed = true; }

 private:
  std::vector<std::string> FReads;
  std::size_t FNext = 0;
};

// Closed is true only where the thread itself drops the connection: an unfinished message when the
// peer leaves, or more than MaxMessageSize bytes before a "~". Running out of reads after whole
// messages, or bytes that are not UTF-8, leave it false.
TEST_F(NetworkReceiveTest, TcpMessagesAreReassembledAndBounded) {
  // One byte over the bound and with no "~", so the message cannot end before the limit.
  const std::string oversized(TTetheringNetworkManagerCommunicationThread::MaxMessageSize + 1, 'x');
  struct TCase {
    const char* Name;
    std::vector<std::string> Reads;
    std::vector<TQueued> Expected;
    bool Closed;
  };
  const std::vector<TCase> cases{
      {"one read", {"TetheringDiscoverProfiles|10.0.0.3$2020|1~"},
       {{"10.0.0.3$41000", "TetheringDiscoverProfiles|10.0.0.3$2020|1"}}, false},
      {"split over reads", {"TetheringRequestUnPair|10.0.0.3$20", "20|1|{A}|", "Name|Text~"},
       {{"10.0.0.3$41000", "TetheringRequestUnPair|10.0.0.3$2020|1|{A}|Name|Text"}}, false},
      {"two commands", {"TetheringDiscoverProfiles|c$1|1~TetheringRequestUnPair|c$1|1|{A}|N|T~"},
       {{"10.0.0.3$41000", "TetheringDiscoverProfiles|c$1|1"}, {"10.0.0.3$41000", "TetheringRequestUnPair|c$1|1|{A}|N|T"}},
       false},
      {"peer leaves before the end", {"TetheringDiscoverProfiles|c$1|1"}, {}, true},
      {"over the size bound", {oversized, "~"}, {}, true},
      {"not UTF-8", {"TetheringDiscoverProfiles|c$1|\xfe~"}, {}, false},
  };
  for (const TCase& c : cases) {
    // Each case gets a fresh connection, and DoOnExecute runs its read loop to the end on this
    // thread.
    TScriptedComm connection(c.Reads);
    FThread.DoOnExecute(connection);
    EXPECT_EQ(Queued(), c.Expected) << c.Name;
    EXPECT_EQ(connection.Closed, c.Closed) << c.Name;
  }
}

TEST_F(NetworkReceiveTest, AnnouncementsAndShutdownNoticesReachTheManager) {
  std::string remote = "10.0.0.4$2020";
  std::string answer;
  // An announcement gets no answer; the manager is told of the new peer, and its version is stored
  // under the remote host with the announced port.
  FThread.ProcessResponse("TetheringNewManager|EMPTYTOKEN$2022|1|{OTHER}|Other|Text|2022", remote, answer);
  EXPECT_TRUE(answer.empty());
  ASSERT_TRUE(FSelf.Events.WaitFor("NewManager:{OTHER}"));
  EXPECT_EQ(FThread.GetManagerVersion("10.0.0.4$2022"), 1);

  // Our own notice is ignored; another's is passed on.
  FThread.ProcessResponse("TetheringShutdown|10.77.0.1$2020|1|" + Own(), remote, answer);
  FThread.ProcessResponse("TetheringShutdown|10.0.0.4$2022|1|{OTHER}", remote, answer);
  ASSERT_TRUE(FSelf.Events.WaitFor("RemoteShutdown:{OTHER}"));
  EXPECT_EQ(FSelf.Events.Count("RemoteShutdown:" + Own()), 0);
}

}  // namespace
}  // namespace tether::testing
