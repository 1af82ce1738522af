// The socket layer, checked against peers on the operating system's own
// sockets.
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "tests/unit/comm/comm_fixtures.h"
#include "tether/platform/connection_io.h"
#include "tether/platform/memory_stream.h"
#include "tether/platform/multicast_receiver.h"
#include "tether/platform/multicast_sender.h"
#include "tether/platform/socket_error.h"
#include "tether/platform/tcp_client.h"
#include "tether/platform/tcp_server.h"
#include "tether/platform/udp_server.h"

namespace tether::testing {
namespace {

using Clock = std::chrono::steady_clock;

class SocketLayer : public ::testing::Test {
 protected:
  // Every test first requires the private network namespace, because the tests rely on fixed ports
  // such as 2020 and on 10.77.0.x addresses.
  void SetUp() override { TETHER_REQUIRE_PRIVATE_NETWORK(); }
};

// A client connected to a raw peer.
struct TClientAndPeer {
  // Members are built in declaration order, so the listener exists before the client connects.
  // Connect completes against the listener's backlog, and only then does Accept hand over the
  // peer's end.
  TClientAndPeer() : Client(TIPVersion::IP_IPv4) {
    Client.SetHost("127.0.0.1");
    Client.SetPort(Listener.Port());
    Client.Connect();
    Peer = std::make_unique<TRawSocket>(Listener.Accept());
  }
  TConnectionIO& IO() { return Client.IOHandler(); }

  // Declared first, so it is built before the client and destroyed after it and the peer.
  TRawListener Listener;
  TTCPClient Client;
  std::unique_ptr<TRawSocket> Peer;
};

// A stream that claims a size without holding the bytes.
class THugeStream : public TStream {
 public:
  // Reports a size without storing any bytes, so WriteStream can meet a stream too long for its
  // count without the test allocating it.
  explicit THugeStream(int64_t ASize) : FSize(ASize) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  int64_t Size() override { return FSize; }
  void SetSize(int64_t) override {}

 private:
  int64_t FSize;
};

// --- TCP client --------------------------------------------------------------

struct TConnectFailure {
  const char* Name;
  TIPVersion Version;
  std::string Host;
  int Port;
  // The connect time-out given to the client, in milliseconds.
  int TimeoutMs;
};

TEST_F(SocketLayer, ClientConnectFailuresRaiseSocketErrors) {
  const TConnectFailure cases[] = {
      {"refused", TIPVersion::IP_IPv4, "127.0.0.1", FreeTcpPort(), 5000},
      {"refused over IPv6", TIPVersion::IP_IPv6, "::1", FreeTcpPort(), 5000},
      {"name that does not resolve", TIPVersion::IP_IPv4, "no-such-host..invalid", 2041, 5000},
      {"address of the other version", TIPVersion::IP_IPv4, "::1", 2041, 5000},
      // Nobody answers for this neighbour; only the time-out ends the wait.
      {"time-out", TIPVersion::IP_IPv4, "10.77.0.2", 2041, 200},
  };
  for (const TConnectFailure& c : cases) {
    SCOPED_TRACE(c.Name);
    TTCPClient client(c.Version);
    client.SetHost(c.Host);
    client.SetPort(c.Port);
    client.SetConnectTimeoutMs(c.TimeoutMs);
    const auto start = Clock::now();
    EXPECT_THROW(client.Connect(), ESocketError);
    // The bound is half the 5000 ms time-out. The refused, unresolvable and wrong-version cases
    // must fail on their own rather than by waiting it out, and the 200 ms case must end near its
    // setting.
    EXPECT_LT(Clock::now() - start, 2500ms);
    EXPECT_FALSE(client.Connected());
  }
}

TEST_F(SocketLayer, ClientResolvesNamesAndKeepsOneIOAcrossReconnects) {
  TRawListener listener;
  TTCPClient client(TIPVersion::IP_IPv4);
  client.SetHost("localhost");
  client.SetPort(listener.Port());
  // Taken before the first Connect, so the later comparison shows that the same handler serves the
  // reconnected socket.
  TConnectionIO* const io = &client.IOHandler();
  client.Connect();
  TRawSocket first = listener.Accept();
  ASSERT_TRUE(client.Connected());
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  // The raw peer must see the client's Disconnect as the connection closing.
  EXPECT_TRUE(first.PeerCloses());

  client.Connect();
  TRawSocket second = listener.Accept();
  EXPECT_EQ(&client.IOHandler(), io);
  io->WriteBytes(Bytes("again"));
  EXPECT_EQ(second.Receive(5), Bytes("again"));
}

// --- Connection I/O ------------------------------------------------------------

TEST_F(SocketLayer, CheckForDataWaitsOnTheSocketAndBuffersWhatCame) {
  TClientAndPeer link;
  const auto start = Clock::now();
  EXPECT_FALSE(link.IO().CheckForData(300));
  // 250 ms rather than 300 ms leaves room for clock granularity; the empty wait must not return
  // early.
  EXPECT_GE(Clock::now() - start, 250ms);

  // The send may come before or during the wait; either way CheckForData must return true and hold
  // the two bytes.
  std::thread writer([&] { link.Peer->Send(Bytes("Ok")); });
  EXPECT_TRUE(link.IO().CheckForData(10000));
  writer.join();
  // Both bytes are already buffered, so the two one-byte reads are served from the buffer, leaving
  // it at 0.
  EXPECT_EQ(link.IO().InputBufferSize(), 2u);
  EXPECT_EQ(link.IO().ReadBytes(1), Bytes("O"));
  EXPECT_EQ(link.IO().ReadBytes(1), Bytes("k"));
  EXPECT_EQ(link.IO().InputBufferSize(), 0u);
}

TEST_F(SocketLayer, ACountedStreamIsABigEndianCountAndExactlyItsBytes) {
  TClientAndPeer link;
  TMemoryStream out;
  out.WriteBuffer("hello", 5);
  out.SetPosition(3);  // the whole stream goes, wherever its position
  link.IO().WriteStream(out);
  // The count is four bytes, most significant first: 5 goes out as 0, 0, 0, 5, followed by all
  // five bytes, even though the position was 3.
  EXPECT_EQ(link.Peer->Receive(9), (TBytes{0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}));

  // The reader takes exactly the count; what follows stays buffered.
  link.Peer->Send({0, 0, 0, 5, 'w', 'o', 'r', 'l', 'd', 'X', 'Y'});
  TMemoryStream in;
  in.WriteBuffer(">", 1);
  // 100 is the largest count accepted. The five bytes land after the ">" already written, at the
  // stream's position, and X and Y stay in the input buffer.
  link.IO().ReadStream(in, 100);
  EXPECT_EQ(in.Bytes(), Bytes(">world"));
  // The leftover X and Y must be reported as waiting data.
  ASSERT_TRUE(link.IO().CheckForData(5000));
  EXPECT_EQ(link.IO().ReadBytes(link.IO().InputBufferSize()), Bytes("XY"));
}

TEST_F(SocketLayer, AStreamArrivingInPiecesIsReadWhole) {
  TClientAndPeer link;
  std::thread writer([&] {
    // The count comes in two pieces and the body in two more, so ReadStream must keep reading
    // until it has all four count bytes and then all three body bytes.
    link.Peer->Send({0, 0});
    std::this_thread::sleep_for(50ms);  // the pieces must really arrive apart
    link.Peer->Send({0, 3, 'a'});
    std::this_thread::sleep_for(50ms);
    link.Peer->Send({'b', 'c'});
  });
  TMemoryStream in;
  link.IO().ReadStream(in, 100);
  writer.join();
  EXPECT_EQ(in.Bytes(), Bytes("abc"));
}

TEST_F(SocketLayer, CountsBelowZeroOrAboveTheLimitAreRefusedAndCloseTheConnection) {
  struct TCase {
    const char* Name;
    TBytes Count;
  };
  // Read as a signed 32-bit count, 0xFFFFFFFF is -1, 11 is one over the limit of 10, and
  // 0x7FFFFFFF is 2147483647. Each must throw, leave the stream empty and close the connection.
  const TCase cases[] = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"one above the limit", {0, 0, 0, 11}},
      {"largest count", {0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh link for each case, since every refusal closes the one it used.
    TClientAndPeer link;
    link.Peer->Send(c.Count);
    TMemoryStream in;
    EXPECT_THROW(link.IO().ReadStream(in, 10), ESocketError);
    EXPECT_EQ(in.Size(), 0);
    EXPECT_FALSE(link.IO().Connected());
    EXPECT_TRUE(link.Peer->PeerCloses());
  }
}

TEST_F(SocketLayer, AStreamTooLargeForItsCountFailsBeforeAnyByteGoes) {
  TClientAndPeer link;
  // 1 << 31 is 2147483648, one past the largest signed 32-bit count. After the throw, "next" must
  // be the first bytes the peer gets, so nothing of the stream went out.
  THugeStream huge(int64_t{1} << 31);
  EXPECT_THROW(link.IO().WriteStream(huge), EStreamError);
  link.IO().WriteBytes(Bytes("next"));
  EXPECT_EQ(link.Peer->Receive(4), Bytes("next"));
}

TEST_F(SocketLayer, APeerThatClosesEndsConnectedAndMakesWritesFail) {
  TClientAndPeer link;
  ASSERT_TRUE(link.IO().Connected());
  link.Peer->Close();
  // Connected must turn false after the peer's close, with no read by the client in between.
  EXPECT_FALSE(link.IO().Connected());
  EXPECT_THROW(link.IO().WriteBytes(Bytes("lost")), ESocketError);
  EXPECT_FALSE(link.IO().CheckForData(5000));  // at once, not after the wait
}

// --- TCP server ------------------------------------------------------------------

// A server whose events record what they saw, by peer.
struct TRecordingServer {
  // Connect and disconnect events carry the peer's port, so a test can match them to its raw
  // socket's own port.
  explicit TRecordingServer(TIPVersion AVersion = TIPVersion::IP_IPv4) : Server(AVersion) {
    Server.OnConnect = [this](TConnectionContext& AContext) {
      Events.Add("connect " + std::to_string(AContext.PeerPort()));
    };
    Server.OnExecute = [this](TConnectionContext& AContext) {
      TConnectionIO& io = AContext.IO();
      // Takes only what is already buffered, records it, and sends the same bytes back.
      const TBytes data = io.ReadBytes(io.InputBufferSize());
      Events.Add("execute " + std::string(data.begin(), data.end()));
      io.WriteBytes(data);  // echo
    };
    Server.OnDisconnect = [this](TConnectionContext& AContext) {
      Events.Add("disconnect " + std::to_string(AContext.PeerPort()));
    };
  }
  void Start() {
    // Port 0 lets the system choose; Server.Port() then reports the port in use.
    Server.SetPort(0);
    Server.Start();
  }

  TCollected<std::string> Events;  // outlives the server's threads
  TTCPServer Server;
};

// getsockname gives the raw socket's own address; the port is read from the structure of its
// family and turned from network byte order. It equals the PeerPort the server reports for this
// connection.
int LocalPort(const TRawSocket& ASocket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(ASocket.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

TEST_F(SocketLayer, ServerRaisesConnectExecuteAndDisconnectOnceEachInOrder) {
  TRecordingServer recording;
  recording.Start();
  TRawSocket peer = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
  ASSERT_TRUE(peer.Valid());
  const std::string port = std::to_string(LocalPort(peer));
  peer.Send(Bytes("ping"));
  EXPECT_EQ(peer.Receive(4), Bytes("ping"));
  peer.Close();
  // The events come from the server's threads, so the test waits for three before comparing. The
  // exact list also rules out any extra event.
  ASSERT_TRUE(recording.Events.WaitForCount(3));
  EXPECT_EQ(recording.Events.Items(),
            (std::vector<std::string>{"connect " + port, "execute ping", "disconnect " + port}));
}

TEST_F(SocketLayer, ServerClosesConnectionsBeyondItsMaximum) {
  TRecordingServer recording;
  recording.Server.SetMaxConnections(2);
  recording.Start();
  TRawSocket first = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
  TRawSocket second = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
  // Both connects must be recorded before the third peer tries, so that the server is really full
  // when it arrives.
  ASSERT_TRUE(recording.Events.WaitForCount(2));
  TRawSocket third = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
  EXPECT_TRUE(third.PeerCloses());
  first.Send(Bytes("a"));
  EXPECT_EQ(first.Receive(1), Bytes("a"));

  // A place freed by a closed connection serves a later peer. The place is
  // free once the connection's thread has ended, just after its disconnect
  // event, so a few attempts may still meet a full server.
  second.Close();
  ASSERT_TRUE(recording.Events.WaitForCount(3));
  bool served = false;
  // Each attempt is a new connection. One that meets a still-full server is closed without an
  // echo, so Receive does not give "b" and the loop tries again, up to 50 times.
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    TRawSocket later = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
    later.Send(Bytes("b"));
    served = later.Receive(1) == Bytes("b");
  }
  EXPECT_TRUE(served);
}

TEST_F(SocketLayer, ServerClosesAConnectionThatStaysQuiet) {
  TRecordingServer recording;
  recording.Server.SetIdleTimeoutMs(200);
  recording.Start();
  TRawSocket quiet = TRawSocket::Connect("127.0.0.1", recording.Server.Port());
  EXPECT_TRUE(quiet.PeerCloses());
  ASSERT_TRUE(recording.Events.WaitForCount(2));
  // rfind at position 0 tests whether the text starts with "disconnect"; the second event must be
  // the idle close.
  EXPECT_EQ(recording.Events.Items()[1].rfind("disconnect", 0), 0u);
}

TEST_F(SocketLayer, StopWakesEveryWaitAndJoinsEveryThread) {
  std::atomic<int> disconnects{0};
  TCollected<int> accepted;
  TCollected<int> waiting;
  TTCPServer server(TIPVersion::IP_IPv4);
  server.OnConnect = [&](TConnectionContext&) { accepted.Add(1); };
  server.OnExecute = [&](TConnectionContext& AContext) {
    waiting.Add(1);
    // Blocks far longer than the test may take; only the stop can end it.
    AContext.IO().ReadBytes(AContext.IO().InputBufferSize());
    AContext.IO().CheckForData(60000);
  };
  server.OnDisconnect = [&](TConnectionContext&) { ++disconnects; };
  server.SetPort(0);
  server.Start();
  TRawSocket busy = TRawSocket::Connect("127.0.0.1", server.Port());
  TRawSocket idle = TRawSocket::Connect("127.0.0.1", server.Port());
  busy.Send(Bytes("x"));
  // Both accepted, so that both must be disconnected by the stop.
  ASSERT_TRUE(accepted.WaitForCount(2));
  ASSERT_TRUE(waiting.WaitForCount(1));

  const auto start = Clock::now();
  server.Stop();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(server.Active());
  // Both the blocked and the idle connection must get their disconnect event during Stop.
  EXPECT_EQ(disconnects, 2);
  EXPECT_TRUE(busy.PeerCloses());
  EXPECT_TRUE(idle.PeerCloses());
  // Once stopped, nothing listens on the port, so a new connect fails.
  EXPECT_FALSE(TRawSocket::Connect("127.0.0.1", server.Port()).Valid());
}

TEST_F(SocketLayer, ServerRestartsOnItsPortAfterAStop) {
  TRecordingServer recording;
  recording.Start();
  const int port = recording.Server.Port();
  TRawSocket peer = TRawSocket::Connect("127.0.0.1", port);
  peer.Send(Bytes("1"));
  EXPECT_EQ(peer.Receive(1), Bytes("1"));
  recording.Server.Stop();
  recording.Server.Start();
  // The port setting is still 0, yet the restarted server must listen again on the port it was
  // first given.
  EXPECT_EQ(recording.Server.Port(), port);
  TRawSocket again = TRawSocket::Connect("127.0.0.1", port);
  again.Send(Bytes("2"));
  EXPECT_EQ(again.Receive(1), Bytes("2"));
}

TEST_F(SocketLayer, IPv6ServerReportsThePeerAddressWithoutBrackets) {
  TCollected<std::string> peers;
  TTCPServer server(TIPVersion::IP_IPv6);
  server.OnConnect = [&](TConnectionContext& AContext) { peers.Add(AContext.PeerIP()); };
  server.SetPort(0);
  server.Start();
  TRawSocket peer = TRawSocket::Connect("::1", server.Port());
  ASSERT_TRUE(peers.WaitForCount(1));
  // The peer's IPv6 address must come without surrounding brackets.
  EXPECT_EQ(peers.Items()[0], "::1");
  // v6-only: the IPv4 side of the port is not this server's.
  EXPECT_FALSE(TRawSocket::Connect("127.0.0.1", server.Port()).Valid());
}

// --- Taken ports ---------------------------------------------------------------------

// Starts a socket object of one kind on a port.
using TStarter = std::function<std::shared_ptr<void>(TIPVersion, int)>;

// A named way of starting one kind of socket object. The shared_ptr<void> holds objects of
// different types and destroys each with its own type's destructor.
struct TBindCase {
  const char* Name;
  TStarter Start;
};

std::shared_ptr<void> StartTcp(TIPVersion AVersion, int APort) {
  auto server = std::make_shared<TTCPServer>(AVersion);
  server->SetPort(APort);
  server->Start();
  return server;
}

std::shared_ptr<void> StartUdp(TIPVersion AVersion, int APort) {
  auto server = std::make_shared<TUDPServer>(AVersion);
  server->SetPort(APort);
  server->Start();
  return server;
}

std::shared_ptr<void> StartMulticast(TIPVersion AVersion, int APort) {
  auto receiver = std::make_shared<TMulticastReceiver>(AVersion);
  // The group must match the version, or SetGroup would reject it before the bind is reached.
  receiver->SetGroup(AVersion == TIPVersion::IP_IPv6 ? "ff08::2cc" : "239.192.2.204");
  receiver->SetDefaultPort(APort);
  receiver->Start();
  return receiver;
}

TEST_F(SocketLayer, ASecondStartOnATakenPortRaisesCouldNotBind) {
  const TBindCase cases[] = {{"TCP", StartTcp}, {"UDP", StartUdp}, {"multicast", StartMulticast}};
  const int port = 2020;
  for (const TBindCase& c : cases) {
    for (const TIPVersion version : {TIPVersion::IP_IPv4, TIPVersion::IP_IPv6}) {
      SCOPED_TRACE(std::string(c.Name) + (version == TIPVersion::IP_IPv6 ? " IPv6" : " IPv4"));
      // Kept until the end of the iteration, so the second start meets a port that this object
      // already holds.
      const std::shared_ptr<void> first = c.Start(version, port);
      EXPECT_THROW(c.Start(version, port), ECouldNotBind);
    }
  }
  // UDP and multicast receivers compete for the same datagram port.
  const std::shared_ptr<void> udp = StartUdp(TIPVersion::IP_IPv4, port);
  // The UDP server from the line before still holds the port, so a multicast receiver on the same
  // IPv4 port cannot bind.
  EXPECT_THROW(StartMulticast(TIPVersion::IP_IPv4, port), ECouldNotBind);
}

// --- UDP server ------------------------------------------------------------------

struct TReceived {
  TBytes Data;
  std::string PeerIP;
  int PeerPort;
};

// A receiver that records what reaches it and a sender, both on ports of
// their own. The record is declared first: the receiver's thread feeds it.
struct TUdpPair {
  TUdpPair() {
    // The handler is set before Start so that no datagram arrives without it.
    Receiver.OnRead = [this](const TBytes& AData, const std::string& APeerIP, int APeerPort) {
      Received.Add({AData, APeerIP, APeerPort});
    };
    Receiver.SetPort(0);
    Receiver.Start();
    Sender.SetPort(0);
    Sender.Start();
  }
  TCollected<TReceived> Received;
  TUDPServer Receiver{TIPVersion::IP_IPv4};
  TUDPServer Sender{TIPVersion::IP_IPv4};
};

TEST_F(SocketLayer, UdpServerDeliversDatagramsUpToItsLimitWithTheirSender) {
  TUdpPair udp;
  TCollected<TReceived>& received = udp.Received;
  TUDPServer& receiver = udp.Receiver;
  TUDPServer& sender = udp.Sender;

  const TBytes largest(TUDPServer::MaxDatagramSize, 'L');
  // One byte over MaxDatagramSize must not be delivered, so the largest datagram has to be the
  // first item.
  sender.Send("10.77.0.1", receiver.Port(), TBytes(TUDPServer::MaxDatagramSize + 1, 'X'));  // dropped
  sender.Send("10.77.0.1", receiver.Port(), largest);
  sender.Send("localhost", receiver.Port(), Bytes("by name"));
  ASSERT_TRUE(received.WaitForCount(2));
  const std::vector<TReceived> items = received.Items();
  EXPECT_EQ(items[0].Data, largest);
  EXPECT_EQ(items[0].PeerIP, "10.77.0.1");
  // The datagram must carry the sender's bound port, so sends go out from that socket.
  EXPECT_EQ(items[0].PeerPort, sender.Port());
  EXPECT_EQ(items[1].Data, Bytes("by name"));
  EXPECT_EQ(items[1].PeerIP, "127.0.0.1");
}

TEST_F(SocketLayer, UdpSendToANameThatDoesNotResolveRaisesSocketError) {
  TUDPServer sender(TIPVersion::IP_IPv4);
  EXPECT_THROW(sender.Send("no-such-host..invalid", 2020, Bytes("x")), ESocketError);
}

TEST_F(SocketLayer, UdpBroadcastGoesFromTheBoundSocket) {
  TUdpPair udp;
  TCollected<TReceived>& received = udp.Received;
  TUDPServer& receiver = udp.Receiver;
  TUDPServer& sender = udp.Sender;
  sender.Broadcast(Bytes("all"), receiver.Port(), "255.255.255.255");
  ASSERT_TRUE(received.WaitForCount(1));
  EXPECT_EQ(received.Items()[0].Data, Bytes("all"));
  // The broadcast must also leave from the sender's bound socket, so the receiver sees the
  // sender's port.
  EXPECT_EQ(received.Items()[0].PeerPort, sender.Port());
}

// --- Multicast -----------------------------------------------------------------------

TEST_F(SocketLayer, MulticastGroupsMustBeMulticastAddressesOfTheVersion) {
  struct TCase {
    TIPVersion Version;
    std::string Group;
    bool Valid;
  };
  const TCase cases[] = {
      {TIPVersion::IP_IPv4, "239.192.2.204", true},   {TIPVersion::IP_IPv4, "224.0.0.1", true},
      {TIPVersion::IP_IPv4, "10.77.0.1", false},      {TIPVersion::IP_IPv4, "255.255.255.255", false},
      {TIPVersion::IP_IPv4, "FF08:0:0:0:0:0:0:2CC", false}, {TIPVersion::IP_IPv4, "", false},
      {TIPVersion::IP_IPv4, "not an address", false}, {TIPVersion::IP_IPv6, "FF08:0:0:0:0:0:0:2CC", true},
      {TIPVersion::IP_IPv6, "fd77::1", false},        {TIPVersion::IP_IPv6, "239.192.2.204", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Group);
    TMulticastSender sender(c.Version);
    TMulticastReceiver receiver(c.Version);
    if (c.Valid) {
      EXPECT_NO_THROW(sender.SetGroup(c.Group));
      EXPECT_NO_THROW(receiver.SetGroup(c.Group));
      continue;
    }
    EXPECT_THROW(sender.SetGroup(c.Group), EInvalidMulticastAddress);
    EXPECT_THROW(receiver.SetGroup(c.Group), EInvalidMulticastAddress);
    // A refused group leaves the sender with no group set.
    EXPECT_EQ(sender.Group(), "");
  }
  // Not a socket failure: owners that treat socket failures as "try the next
  // port" must not swallow it.
  static_assert(!std::is_base_of_v<ESocketError, EInvalidMulticastAddress>);
  // A bind failure is a socket failure, so owners that try the next port on a socket error also
  // catch it.
  static_assert(std::is_base_of_v<ESocketError, ECouldNotBind>);
}

TEST_F(SocketLayer, MulticastReachesTheJoinedGroupOverBothVersions) {
  struct TCase {
    TIPVersion Version;
    std::string Group;
    std::string OtherGroup;
  };
  const TCase cases[] = {{TIPVersion::IP_IPv4, "239.192.2.204", "239.192.2.205"},
                         {TIPVersion::IP_IPv6, "FF08:0:0:0:0:0:0:2CC", "FF08:0:0:0:0:0:0:2CD"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Group);
    TCollected<TBytes> received;
    TMulticastReceiver receiver(c.Version);
    receiver.OnMulticast = [&](const TBytes& AData, const std::string&, int) { received.Add(AData); };
    receiver.SetGroup(c.Group);
    // Port 0 lets the system choose; DefaultPort then reports it to the sender.
    receiver.SetDefaultPort(0);
    receiver.Start();

    TMulticastSender sender(c.Version);
    sender.SetGroup(c.OtherGroup);
    // Sent first, so if it leaked to the receiver it would be the first item and fail the check
    // below.
    sender.Send(Bytes("not for us"), receiver.DefaultPort());
    sender.SetGroup(c.Group);
    sender.Send(Bytes("for us"), receiver.DefaultPort());
    ASSERT_TRUE(received.WaitForCount(1));
    EXPECT_EQ(received.Items()[0], Bytes("for us"));
  }
}

}  // namespace
}  // namespace tether::testing
