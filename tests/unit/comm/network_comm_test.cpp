// The TCP channel in client role, against peers on the operating system's
// own sockets.
#include "tether/comm/network_comm.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/unit/comm/comm_fixtures.h"
#include "tether/platform/memory_stream.h"
#include "tether/platform/socket_error.h"

namespace tether::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Each test fails at once outside the private network namespace.
class NetworkComm : public ::testing::Test {
 protected:
  void SetUp() override { TETHER_REQUIRE_PRIVATE_NETWORK(); }
};

std::string Target(const std::string& AHost, int APort) { return AHost + "$" + std::to_string(APort); }

TBytes Reversed(TBytes AData) {
  std::reverse(AData.begin(), AData.end());
  return AData;
}

// Reads the whole input into memory, then writes it reversed to the output, as the stream
// transforms below expect.
void ReverseStream(TStream& AInput, TStream& AOutput) {
  TMemoryStream whole;
  whole.LoadFromStream(AInput);
  const TBytes reversed = Reversed(whole.Bytes());
  AOutput.WriteBuffer(reversed.data(), reversed.size());
}

TEST_F(NetworkComm, ConnectToTheConnectedTargetKeepsItsConnection) {
  TRawListener listener;
  TTetheringNetworkComm comm;
  const std::string target = Target("127.0.0.1", listener.Port());
  ASSERT_TRUE(comm.Connect(target));
  TRawSocket peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());

  // Connecting again to the current target returns true and keeps the same connection, which still
  // carries the next write.
  EXPECT_TRUE(comm.Connect(target));
  comm.WriteData(Bytes("same"));
  EXPECT_EQ(peer.Receive(4), Bytes("same"));

  // ReConnect does open a new connection and closes the old one.
  EXPECT_TRUE(comm.ReConnect());
  TRawSocket again = listener.Accept();
  EXPECT_TRUE(again.Valid());
  EXPECT_TRUE(peer.PeerCloses());
}

TEST_F(NetworkComm, ANewTargetReplacesTheConnection) {
  TRawListener first;
  TRawListener second;
  TTetheringNetworkComm comm;
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", first.Port())));
  TRawSocket firstPeer = first.Accept();
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", second.Port())));
  TRawSocket secondPeer = second.Accept();
  EXPECT_TRUE(firstPeer.PeerCloses());
  comm.WriteData(Bytes("2"));
  EXPECT_EQ(secondPeer.Receive(1), Bytes("2"));
}

TEST_F(NetworkComm, TargetsThatCannotBeReachedGiveFalse) {
  TRawListener listener;
  const std::string port = std::to_string(listener.Port());
  // Each target must give false and leave the channel unconnected; afterwards no connection may
  // have reached the listener, even from the targets that name its port in a form that must be
  // rejected.
  const std::string targets[] = {
      "127.0.0.1",                      // no "$"
      "127.0.0.1$",                     // no port
      "127.0.0.1$x" + port,             // not decimal
      "127.0.0.1$+" + port,             // a sign is not decimal
      "127.0.0.1$ " + port,             // nor a space
      "127.0.0.1$" + port + "$1",       // only the first "$" splits
      "127.0.0.1$99999",                // no such port
      Target("127.0.0.1", FreeTcpPort()),  // refused
      "no-such-host..invalid$" + port,  // does not resolve
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    TTetheringNetworkComm comm;
    EXPECT_FALSE(comm.Connect(target));
    EXPECT_FALSE(comm.Connected());
  }
  EXPECT_FALSE(listener.Accept(0ms).Valid());
}

TEST_F(NetworkComm, IPv6AddressesKeepTheirColonsApartFromThePort) {
  // Both the IPv6 loopback and a non-loopback IPv6 address are tried, to show that splitting at
  // the $ leaves the host's colons intact.
  for (const std::string host : {"::1", "fd77::1"}) {
    SCOPED_TRACE(host);
    TRawListener listener(host);
    TTetheringNetworkComm comm(TIPVersion::IP_IPv6);
    ASSERT_TRUE(comm.Connect(Target(host, listener.Port())));
    TRawSocket peer = listener.Accept();
    comm.WriteData(Bytes("v6"));
    EXPECT_EQ(peer.Receive(2), Bytes("v6"));
  }
}

TEST_F(NetworkComm, AReadWaitsForBytesAndTakesAllThatCame) {
  TRawListener listener;
  TTetheringNetworkComm comm;
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", listener.Port())));
  TRawSocket peer = listener.Accept();

  // With nothing sent, ReadData must block at least 1.5 s before giving empty data; after the peer
  // closes it must give empty data in under 1.5 s and mark the channel disconnected.
  const auto start = Clock::now();
  EXPECT_TRUE(comm.ReadData().empty());
  EXPECT_GE(Clock::now() - start, 1500ms);  // it waited, it did not just look

  peer.Send(Bytes("Ok"));
  EXPECT_EQ(comm.ReadData(), Bytes("Ok"));

  // A dead connection answers at once, with nothing.
  peer.Close();
  const auto afterClose = Clock::now();
  EXPECT_TRUE(comm.ReadData().empty());
  EXPECT_LT(Clock::now() - afterClose, 1500ms);
  EXPECT_FALSE(comm.Connected());
}

TEST_F(NetworkComm, StreamsCrossWithABigEndianCount) {
  TRawListener listener;
  TTetheringNetworkComm comm;
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", listener.Port())));
  TRawSocket peer = listener.Accept();

  // Streams are framed by a 4-byte big-endian length: 5 bytes go out as 00 00 00 05 then the data,
  // and a frame of the same shape is read back into the stream.
  TMemoryStream out;
  out.WriteBuffer("12345", 5);
  comm.WriteStream(out);
  EXPECT_EQ(peer.Receive(9), (TBytes{0, 0, 0, 5, '1', '2', '3', '4', '5'}));

  peer.Send({0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'});
  TMemoryStream in;
  comm.ReadStream(in);
  EXPECT_EQ(in.Bytes(), Bytes("abcde"));
}

TEST_F(NetworkComm, AStreamAboveTheChannelsLimitIsRefused) {
  TRawListener listener;
  TTetheringNetworkComm comm;
  // With a limit of 4, a frame announcing 5 bytes throws ESocketError before any payload reaches
  // the stream, and the connection is dropped.
  comm.SetMaxStreamSize(4);
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", listener.Port())));
  TRawSocket peer = listener.Accept();
  peer.Send({0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'});
  TMemoryStream in;
  EXPECT_THROW(comm.ReadStream(in), ESocketError);
  EXPECT_EQ(in.Size(), 0);
  EXPECT_FALSE(comm.Connected());
}

TEST_F(NetworkComm, TransformsChangeWhatCrossesTheWire) {
  TRawListener listener;
  TTetheringNetworkComm comm;
  // Send transforms run before bytes leave and receive transforms after they arrive; for streams
  // only the payload is transformed, so the length prefix stays 00 00 00 03 while the bytes are
  // reversed.
  comm.OnBeforeSendData = [](TObject*, const TBytes& AData) { return Reversed(AData); };
  comm.OnAfterReceiveData = [](TObject*, const TBytes& AData) { return Reversed(AData); };
  comm.OnBeforeSendStream = [](TObject*, TStream& AIn, TStream& AOut) { ReverseStream(AIn, AOut); };
  comm.OnAfterReceiveStream = [](TObject*, TStream& AIn, TStream& AOut) { ReverseStream(AIn, AOut); };
  ASSERT_TRUE(comm.Connect(Target("127.0.0.1", listener.Port())));
  TRawSocket peer = listener.Accept();

  comm.WriteData(Bytes("abc"));
  EXPECT_EQ(peer.Receive(3), Bytes("cba"));
  peer.Send(Bytes("fed"));
  EXPECT_EQ(comm.ReadData(), Bytes("def"));

  TMemoryStream out;
  out.WriteBuffer("xyz", 3);
  comm.WriteStream(out);
  EXPECT_EQ(peer.Receive(7), (TBytes{0, 0, 0, 3, 'z', 'y', 'x'}));
  peer.Send({0, 0, 0, 3, 'w', 'v', 'u'});
  TMemoryStream in;
  comm.ReadStream(in);
  EXPECT_EQ(in.Bytes(), Bytes("uvw"));
}

}  // namespace
}  // namespace tether::testing
