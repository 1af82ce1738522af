// What the channels write under the log item Comm.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/main_thread_wait.h"
#include "tests/unit/comm/comm_fixtures.h"
#include "tether/comm/network_comm.h"
#include "tether/comm/network_server_comm_udp.h"
#include "tether/manager/tethering_log.h"

namespace tether::testing {
namespace {

// SetUp turns on the Comm log item and sends every log line to Lines; TearDown unregisters the
// sink before removing the item, so the sink does not outlive the fixture.
class CommLog : public ::testing::Test {
 protected:
  void SetUp() override {
    TETHER_REQUIRE_PRIVATE_NETWORK();
    TTetheringLog::AddLogItem(TTetheringLogItem::Comm);
    TTetheringLog::RegisterLog([this](const std::string& ALine) { Lines.push_back(ALine); });
  }
  void TearDown() override {
    TTetheringLog::RegisterLog(nullptr);
    TTetheringLog::RemoveLogItem(TTetheringLogItem::Comm);
  }
  // Lines is written on the main thread only, so the check is repeated through ServeUntilOrTimeout
  // until the exact line appears or the wait ends with false.
  bool Logged(const std::string& ALine) {
    return ServeUntilOrTimeout([&] { return std::find(Lines.begin(), Lines.end(), ALine) != Lines.end(); });
  }

  std::vector<std::string> Lines;  // written on the main thread only
};

TEST_F(CommLog, DatagramsAreLoggedGoingOutComingInAndHandedOn) {
  TTetheringNetworkServerCommUDP receiver(TIPVersion::IP_IPv4);
  receiver.OnUDPData = [](const std::string&, const TBytes&) {};
  receiver.SetTarget("2021");
  ASSERT_TRUE(receiver.StartServer());
  TTetheringNetworkServerCommUDP sender(TIPVersion::IP_IPv4);
  sender.SetTarget("2022");
  ASSERT_TRUE(sender.StartServer());

  // One datagram yields three lines: the send, the raw receipt naming the sender's address alone,
  // and the hand-on to OnUDPData naming address and port, 2022 being the sender's bound port.
  sender.BroadcastData(Bytes("hi"), "10.77.0.1", 2021, 2021);
  EXPECT_TRUE(Logged("** UDP ** BroadcastData to \"10.77.0.1\":  \"hi\""));
  EXPECT_TRUE(Logged("IN -> DoUDPRead \"10.77.0.1\":  \"hi\""));
  EXPECT_TRUE(Logged("OUT -> DoUDPRead \"10.77.0.1$2022\":  \"hi\""));
}

TEST_F(CommLog, PairingSecretsNeverReachTheLog) {
  TTetheringNetworkComm comm;  // unconnected: the write is logged, then goes nowhere
  // The token field of the pairing message must appear as *** in the logged write, and the loop
  // checks that no log line at all carries the token.
  comm.WriteData(Bytes("TetheringPassword|10.77.0.1$2020|1|0123456789abcdef~"));
  EXPECT_TRUE(Logged("TTetheringCustomComm.WriteData: \"TetheringPassword|10.77.0.1$2020|1|***~\""));
  for (const std::string& line : Lines) EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
}

}  // namespace
}  // namespace tether::testing
