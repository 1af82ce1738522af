// The server channels: TCP, UDP and multicast.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "tests/unit/comm/comm_fixtures.h"
#include "tether/comm/network_comm.h"
#include "tether/comm/network_server_comm.h"
#include "tether/comm/network_server_comm_multicast.h"
#include "tether/comm/network_server_comm_udp.h"
#include "tether/platform/convert.h"
#include "tether/platform/socket_error.h"

namespace tether::testing {
namespace {

class ServerComm : public ::testing::Test {
 protected:
  // Each test fails at once outside the private network namespace.
  void SetUp() override { TETHER_REQUIRE_PRIVATE_NETWORK(); }
};

TBytes Reversed(TBytes AData) {
  std::reverse(AData.begin(), AData.end());
  return AData;
}

// Reads the client socket's own port, which the server must report as the peer's port; only
// sockaddr_in is read, matching the IPv4 peers used here.
int LocalPort(const TRawSocket& ASocket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(ASocket.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Each kind made, aimed at a port and started through the base class.
using TMaker = std::function<std::unique_ptr<TTetheringCustomServerComm>()>;
struct TKind {
  const char* Name;
  TMaker Make;
};
// Each kind is driven only through the TTetheringCustomServerComm base, so one loop checks the
// behaviour the three server channels share.
const TKind kKinds[] = {
    {"TCP", [] { return std::make_unique<TTetheringNetworkServerComm>(TIPVersion::IP_IPv4); }},
    {"UDP", [] { return std::make_unique<TTetheringNetworkServerCommUDP>(TIPVersion::IP_IPv4); }},
    {"multicast", [] { return std::make_unique<TTetheringNetworkServerCommMulticast>(TIPVersion::IP_IPv4); }},
};

// For each kind a second server on port 2030 must fail while the first is active and start once
// the first stops, which shows that StopServer releases the port.
TEST_F(ServerComm, StartAndStopFollowTheActiveState) {
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    const auto first = kind.Make();
    first->StopServer();  // inactive: nothing happens
    first->SetTarget("2030");
    ASSERT_TRUE(first->StartServer());
    // Started again while active: true, and no second socket tries the port.
    EXPECT_TRUE(first->StartServer());
    EXPECT_TRUE(first->Active());

    const auto second = kind.Make();
    second->SetTarget("2030");
    EXPECT_FALSE(second->StartServer());
    EXPECT_FALSE(second->Active());

    first->StopServer();
    EXPECT_FALSE(first->Active());
    EXPECT_TRUE(second->StartServer());
  }
}

TEST_F(ServerComm, TargetsThatAreNoDecimalIntegersRaiseConversionErrors) {
  for (const TKind& kind : kKinds) {
    // SetTarget takes the port as a decimal integer: empty text, trailing letters, words, inner
    // spaces and decimals all throw EConvertError for every kind, before any server starts.
    for (const std::string target : {"", "20x", "port", "20 20", "2020.0"}) {
      SCOPED_TRACE(std::string(kind.Name) + " \"" + target + "\"");
      EXPECT_THROW(kind.Make()->SetTarget(target), EConvertError);
    }
  }
}

TEST_F(ServerComm, ConnectionEventsShareOneChannelNamedAfterThePeer) {
  struct TSeen {
    std::string Event;
    TTetheringCustomComm* Channel;
    std::string Connection;
    TBytes Data;
  };
  TCollected<TSeen> seen;  // outlives the server's threads
  TTetheringNetworkServerComm server(TIPVersion::IP_IPv4);
  // The remote connection string is read while the event runs; the channel's address is kept only
  // to compare events with each other.
  const auto record = [&](const std::string& AEvent, TTetheringCustomComm& AConnection, TBytes AData = {}) {
    seen.Add({AEvent, &AConnection, dynamic_cast<TTetheringNetworkComm&>(AConnection).RemoteConnectionString(),
              std::move(AData)});
  };
  server.OnConnect = [&](TTetheringCustomComm& AConnection) { record("connect", AConnection); };
  server.OnExecute = [&](TTetheringCustomComm& AConnection) { record("execute", AConnection, AConnection.ReadData()); };
  server.OnDisconnect = [&](TTetheringCustomComm& AConnection) { record("disconnect", AConnection); };
  // Target 0 lets the system choose the port; Port() then gives the port actually bound.
  server.SetTarget("0");
  ASSERT_TRUE(server.StartServer());

  TRawSocket peer = TRawSocket::Connect("127.0.0.1", server.Port());
  const std::string expected = "127.0.0.1$" + std::to_string(LocalPort(peer));
  peer.Send(Bytes("hello"));
  // Waiting for connect and execute before closing ensures the data is read before the disconnect.
  ASSERT_TRUE(seen.WaitForCount(2));
  peer.Close();
  ASSERT_TRUE(seen.WaitForCount(3));

  const std::vector<TSeen> events = seen.Items();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Event, "connect");
  EXPECT_EQ(events[1].Event, "execute");
  EXPECT_EQ(events[1].Data, Bytes("hello"));
  EXPECT_EQ(events[2].Event, "disconnect");
  for (const TSeen& event : events) {
    EXPECT_EQ(event.Channel, events[0].Channel);
    EXPECT_EQ(event.Connection, expected);
  }
}

// The server's transforms must pass to each accepted channel: the client reverses hello when
// sending, the server reverses it back so OnExecute sees hello, then its echo is reversed again
// and restored by the client.
TEST_F(ServerComm, TransformsReachEveryAcceptedChannel) {
  const auto reverse = [](TObject*, const TBytes& AData) { return Reversed(AData); };
  TCollected<TBytes> received;
  TTetheringNetworkServerComm server(TIPVersion::IP_IPv4);
  server.OnBeforeSendData = reverse;
  server.OnAfterReceiveData = reverse;
  server.OnExecute = [&](TTetheringCustomComm& AConnection) {
    const TBytes data = AConnection.ReadData();
    received.Add(data);
    AConnection.WriteData(data);
  };
  server.SetTarget("0");
  ASSERT_TRUE(server.StartServer());

  TTetheringNetworkComm client;
  client.OnBeforeSendData = reverse;
  client.OnAfterReceiveData = reverse;
  ASSERT_TRUE(client.Connect("127.0.0.1$" + std::to_string(server.Port())));
  client.WriteData(Bytes("hello"));
  EXPECT_EQ(client.ReadData(), Bytes("hello"));
  ASSERT_TRUE(received.WaitForCount(1));
  EXPECT_EQ(received.Items()[0], Bytes("hello"));
}

TEST_F(ServerComm, ConnectionsAreBoundedInNumberAndIdleTime) {
  TCollected<std::string> disconnected;
  TTetheringNetworkServerComm server(TIPVersion::IP_IPv4);
  // With one connection allowed the second client is closed at once, and the first is closed after
  // 300 ms without traffic; the only disconnect reported must name the first client.
  server.SetMaxConnections(1);
  server.SetIdleTimeoutMs(300);
  server.OnDisconnect = [&](TTetheringCustomComm& AConnection) {
    disconnected.Add(dynamic_cast<TTetheringNetworkComm&>(AConnection).RemoteConnectionString());
  };
  server.SetTarget("0");
  ASSERT_TRUE(server.StartServer());

  TRawSocket first = TRawSocket::Connect("127.0.0.1", server.Port());
  TRawSocket second = TRawSocket::Connect("127.0.0.1", server.Port());
  EXPECT_TRUE(second.PeerCloses());
  EXPECT_TRUE(first.PeerCloses());  // after its idle time
  ASSERT_TRUE(disconnected.WaitForCount(1));
  EXPECT_EQ(disconnected.Items(), std::vector<std::string>{"127.0.0.1$" + std::to_string(LocalPort(first))});
}

// --- UDP ------------------------------------------------------------------------

TEST_F(ServerComm, BroadcastGoesToEveryPortOfTheRangeInAscendingOrder) {
  // The capture covers the twenty ports 2020 to 2039, while the sender binds 2050 outside that
  // range, so its own port is never counted.
  constexpr int first = 2020;
  constexpr int last = 2039;
  TUdpCapture capture(first, last);
  ASSERT_TRUE(capture.Valid());
  TTetheringNetworkServerCommUDP udp(TIPVersion::IP_IPv4);
  udp.SetTarget("2050");
  ASSERT_TRUE(udp.StartServer());

  udp.BroadcastData(Bytes("hello"), "", first, last);
  // A broadcast may come back once per interface: the first arrivals count.
  const auto seen = capture.CaptureUntil([](const auto& AItems) { return AItems.size() >= 20; });
  std::vector<int> ports;
  for (const auto& datagram : seen) {
    EXPECT_EQ(datagram.Data, Bytes("hello"));
    if (std::find(ports.begin(), ports.end(), datagram.Port) == ports.end()) ports.push_back(datagram.Port);
  }
  ASSERT_EQ(ports.size(), 20u);
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
}

TEST_F(ServerComm, BroadcastToAHostOrAnEmptyRange) {
  TUdpCapture capture(2020, 2039);
  ASSERT_TRUE(capture.Valid());
  TTetheringNetworkServerCommUDP udp(TIPVersion::IP_IPv4);
  // A range whose first port is above its last sends nothing, so the two captured datagrams are
  // both the named ones, to 2020 and then 2021.
  udp.BroadcastData(Bytes("none"), "", 2022, 2021);  // nothing
  udp.BroadcastData(Bytes("named"), "localhost", 2020, 2021);
  const auto seen = capture.CaptureUntil([](const auto& AItems) { return AItems.size() >= 2; });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Port, 2020);
  EXPECT_EQ(seen[0].Data, Bytes("named"));
  EXPECT_EQ(seen[1].Port, 2021);
  // A host name that does not resolve throws ESocketError rather than being skipped.
  EXPECT_THROW(udp.BroadcastData(Bytes("x"), "no-such-host..invalid", 2020, 2020), ESocketError);
}

TEST_F(ServerComm, DatagramsOfAtLeastOneByteReachTheDataEventWithTheirSender) {
  TCollected<std::pair<std::string, TBytes>> received;
  TTetheringNetworkServerCommUDP receiver(TIPVersion::IP_IPv4);
  receiver.OnUDPData = [&](const std::string& AConnection, const TBytes& AData) { received.Add({AConnection, AData}); };
  receiver.SetTarget("2021");
  ASSERT_TRUE(receiver.StartServer());
  TTetheringNetworkServerCommUDP sender(TIPVersion::IP_IPv4);
  sender.SetTarget("2022");
  ASSERT_TRUE(sender.StartServer());

  sender.BroadcastData({}, "10.77.0.1", 2021, 2021);  // only logged
  // The first delivery must be this one-byte datagram, reported with the sender's address and its
  // bound port 2022.
  sender.BroadcastData(Bytes("x"), "10.77.0.1", 2021, 2021);
  ASSERT_TRUE(received.WaitForCount(1));
  EXPECT_EQ(received.Items()[0], std::make_pair(std::string("10.77.0.1$2022"), Bytes("x")));
}

// --- Multicast -------------------------------------------------------------------

TEST_F(ServerComm, MulticastGoesToAnotherGroupThenToTheDefaultAgain) {
  // The same steps run for an IPv4 and for an IPv6 channel.
  for (const TIPVersion version : {TIPVersion::IP_IPv4, TIPVersion::IP_IPv6}) {
    const bool v6 = version == TIPVersion::IP_IPv6;
    SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
    TCollected<std::pair<std::string, TBytes>> onDefault;
    TCollected<TBytes> onOther;
    TTetheringNetworkServerCommMulticast channel(version);
    channel.OnMulticastData = [&](const std::string& AConnection, const TBytes& AData) {
      onDefault.Add({AConnection, AData});
    };
    channel.SetTarget("2024");
    ASSERT_TRUE(channel.StartServer());
    // The non-default group is named explicitly, while an empty group name sends to the default
    // group.
    const std::string otherGroup = v6 ? "FF08:0:0:0:0:0:0:2CD" : "239.192.2.205";
    TTetheringNetworkServerCommMulticast other(version);
    other.OnMulticastData = [&](const std::string&, const TBytes& AData) { onOther.Add(AData); };
    other.SetTarget("2025");
    ASSERT_TRUE(other.StartServer());

    // The other channel listens on the default group; only a receiver of the
    // other group hears what goes there.
    channel.MulticastData(Bytes("elsewhere"), otherGroup, 2024, 2025);
    // The home datagram to port 2024 must reach the default-group listener; by then the other
    // channel, on port 2025 of the default group, must have heard nothing.
    channel.MulticastData(Bytes("home"), "", 2024, 2024);
    ASSERT_TRUE(onDefault.WaitForCount(1));
    const auto [connection, data] = onDefault.Items()[0];
    EXPECT_EQ(data, Bytes("home"));
    // rfind from position 0 checks that the connection string starts with this host's address
    // followed by $.
    EXPECT_EQ(connection.rfind(v6 ? "fd77::1$" : "10.77.0.1$", 0), 0u) << connection;
    EXPECT_TRUE(onOther.Items().empty());
  }
}

TEST_F(ServerComm, MulticastToAUnicastHostFailsAndSendsNothing) {
  TUdpCapture capture(2020, 2039);
  ASSERT_TRUE(capture.Valid());
  TTetheringNetworkServerCommMulticast channel(TIPVersion::IP_IPv4);
  channel.SetTarget("2030");
  ASSERT_TRUE(channel.StartServer());  // the host joins the group, so the marker comes back
  // The unicast host must be refused with EInvalidMulticastAddress before anything is sent, so the
  // first datagram the capture sees on 2020 to 2039 has to be the later marker.
  try {
    channel.MulticastData(Bytes("stray"), "10.77.0.1", 2020, 2039);
    ADD_FAILURE() << "a unicast host was taken for a group";
  } catch (const EInvalidMulticastAddress& e) {
    EXPECT_STREQ(e.what(), "The supplied IP address is not a valid multicast address.");
  }
  channel.MulticastData(Bytes("marker"), "", 2030, 2030);
  const auto seen = capture.CaptureUntil([](const auto& AItems) { return !AItems.empty(); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].Data, Bytes("marker"));
}

}  // namespace
}  // namespace tether::testing
