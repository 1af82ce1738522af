/*
 * Checks the network adapters' target classification, their registry entries, their profile port
 * range and the merging of connection strings. Both IPv4 adapters, the plain UDP one and the
 * multicast one, answer IsIP and IsIPRange from one shared table through their common base. The
 * IPv6 multicast adapter accepts anything containing a colon. Merging takes the host from one
 * connection string and the port from another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tether/comm/custom_comm.h"
#include "tether/comm/custom_server_comm.h"
#include "tether/manager/adapter_registry.h"
#include "tether/network_adapter/network_adapter_multicast.h"
#include "tether/network_adapter/network_adapter_v4_udp.h"
#include "tether/network_adapter/network_communication_thread.h"

namespace tether {
namespace {

// One table row; IsRange is checked only for rows where IsIP is true.
struct TTargetCase {
  const char* Target;
  bool IsIP;
  bool IsRange;  // asked only of addresses
};

class NetworkTargets : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(NetworkTargets, Ipv4AdaptersTellAddressesRangesAndNames) {
  const TTargetCase& c = GetParam();
  TTetheringNetworkAdapterV4_UDP udp;
  TTetheringNetworkAdapterMulticast_V4 multicast;
  // Both IPv4 adapters are queried through the common base class and must give the same answer on
  // every row.
  for (const TTetheringNetworkAdapterCommon* adapter :
       {static_cast<TTetheringNetworkAdapterCommon*>(&udp), static_cast<TTetheringNetworkAdapterCommon*>(&multicast)}) {
    EXPECT_EQ(adapter->IsIP(c.Target), c.IsIP) << c.Target;
    if (c.IsIP) {
      EXPECT_EQ(adapter->IsIPRange(c.Target), c.IsRange) << c.Target;
    }
  }
}

// A last octet of 0 marks a range, while 255 is a plain address; an octet over 255, three octets,
// an empty octet, names, a "$port" suffix, letters and IPv6 text are all rejected.
INSTANTIATE_TEST_SUITE_P(Table, NetworkTargets,
                         ::testing::Values(TTargetCase{"192.168.1.10", true, false},
                                           TTargetCase{"192.168.1.0", true, true},
                                           TTargetCase{"10.0.0.255", true, false},
                                           TTargetCase{"192.168.1.256", false, false},
                                           TTargetCase{"192.168.1", false, false},
                                           TTargetCase{"192.168..1", false, false},
                                           TTargetCase{"host.local", false, false},
                                           TTargetCase{"192.168.1.10$2020", false, false},
                                           TTargetCase{"a.b.c.d", false, false},
                                           TTargetCase{"fd88::2", false, false}));

TEST(NetworkTargetsV6, AnythingWithAColonIsAnAddressAndNothingARange) {
  TTetheringNetworkAdapterMulticast_V6 adapter;
  EXPECT_TRUE(adapter.IsIP("fd88::2"));
  EXPECT_TRUE(adapter.IsIP("FF08:0:0:0:0:0:0:2CC"));
  EXPECT_FALSE(adapter.IsIP("192.168.1.10"));
  EXPECT_FALSE(adapter.IsIP("host.local"));
  // An address ending in 0 is not a range under IPv6.
  EXPECT_FALSE(adapter.IsIPRange("fd88::0"));
}

TEST(NetworkAdapters, RegisteredTypesMakeTheirAdapters) {
  struct TCase {
    const char* Type;
    uint32_t Timeout;
    TIPVersion Version;
  };
  // "Network" alone gives an IPv4 adapter; each of the three types has a 2900 automatic timeout.
  for (const TCase& c : {TCase{"Network", 2900, TIPVersion::IP_IPv4}, TCase{"Network_V4", 2900, TIPVersion::IP_IPv4},
                         TCase{"Network_V6", 2900, TIPVersion::IP_IPv6}}) {
    const std::unique_ptr<TTetheringAdapter> adapter = TTetheringAdapters::GetAdapterInstance(c.Type);
    ASSERT_NE(adapter, nullptr) << c.Type;
    EXPECT_EQ(adapter->GetAdapterType(), c.Type);
    EXPECT_EQ(adapter->GetAutomaticTimeout(), c.Timeout);
    // The cast shows that every registered network type derives from the common network adapter
    // base.
    const auto* network = dynamic_cast<const TTetheringNetworkAdapterCommon*>(adapter.get());
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->IPVersion(), c.Version);
  }
}

TEST(NetworkAdapters, ProfileConnectionsUseThe71PortsFrom2040) {
  TTetheringNetworkAdapterV4_UDP adapter;
  EXPECT_EQ(adapter.MaxConnections(), 71);
  // Ports run from 2040 upward by connection index, so index 70 gives 2110; the second argument
  // makes no difference to the results shown here.
  EXPECT_EQ(adapter.GetTargetConnection(0, 0), "2040");
  EXPECT_EQ(adapter.GetTargetConnection(70, 5), "2110");
  const std::unique_ptr<TTetheringCustomComm> client = adapter.GetClientPeer("TCP");
  ASSERT_NE(client, nullptr);
  // Freshly made peers are neither connected nor active.
  EXPECT_FALSE(client->Connected());
  const std::unique_ptr<TTetheringCustomServerComm> server = adapter.GetServerPeer("TCP");
  ASSERT_NE(server, nullptr);
  EXPECT_FALSE(server->Active());
}

TEST(NetworkConnectionStrings, MergeTakesTheHostOfOneAndThePortOfTheOther) {
  struct TCase {
    const char* WithIP;
    const char* WithPort;
    const char* Merged;
  };
  for (const TCase& c : {TCase{"10.0.0.5$40000", "EMPTYTOKEN$2021", "10.0.0.5$2021"},
                         TCase{"fd88::2$2020", "fd88::9$2039", "fd88::2$2039"},
                         TCase{"10.0.0.5$40000", "10.0.0.7$2020", "10.0.0.5$2020"},
                         TCase{"10.0.0.5", "EMPTYTOKEN", "10.0.0.5$"}}) {
    EXPECT_EQ(TTetheringNetworkManagerCommunicationThread::MergeConnectionString(c.WithIP, c.WithPort), c.Merged);
  }
}

}  // namespace
}  // namespace tether
