#include "tests/lan/lan.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/lan/child_process.h"

namespace tether::testing {
namespace {

bool RunIpQuietly(const std::vector<std::string>& AArgs, std::string* AReport) {
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  TChildProcess ip(argv, ChildEnvironment());
  const std::optional<int> code = ip.WaitForExit(10s);
  if (code == 0) return true;
  if (AReport != nullptr) *AReport = ip.Describe();
  return false;
}

// Ports of the bridge carry no addresses; without IPv6 they add no
// multicast routes beside those the suite's own tests use.
void DisableIpv6(const std::string& AInterface) {
  std::ofstream("/proc/sys/net/ipv6/conf/" + AInterface + "/disable_ipv6") << "1\n";
}

}  // namespace

void RunIp(const std::vector<std::string>& AArgs) {
  std::string report;
  if (!RunIpQuietly(AArgs, &report)) throw std::runtime_error("a LAN set-up step failed\n" + report);
}

TLan::TLan(int AHosts) : FSuffix(std::to_string(getpid())), FBridge("tthb" + FSuffix) {
  try {
    Build(AHosts);
  } catch (...) {
    TearDown();
    throw;
  }
}

TLan::~TLan() { TearDown(); }

std::string TLan::HostLink(int AIndex) const { return "tthv" + FSuffix + "h" + std::to_string(AIndex); }

void TLan::Build(int AHosts) {
  // Snooping would forward a multicast group only to ports that reported
  // joining it; on a LAN this small flooding is simpler and sure.
  RunIp({"link", "add", FBridge, "type", "bridge", "mcast_snooping", "0", "forward_delay", "0"});
  DisableIpv6(FBridge);
  RunIp({"link", "set", FBridge, "up"});
  for (int index = 1; index <= AHosts; ++index) AddHost(index);
}

void TLan::AddHost(int AIndex) {
  const std::string n = std::to_string(AIndex);
  const TLanHost& host = FHosts.emplace_back(TLanHost{"tthlan" + FSuffix + "h" + n, "10.88.0." + n, "fd88::" + n});
  const std::string& ns = host.Namespace;
  RunIp({"netns", "add", ns});
  RunIp({"link", "add", HostLink(AIndex), "type", "veth", "peer", "name", "eth0", "netns", ns});
  DisableIpv6(HostLink(AIndex));
  RunIp({"link", "set", HostLink(AIndex), "master", FBridge, "up"});
  RunIp({"-n", ns, "link", "set", "lo", "up"});
  RunIp({"-n", ns, "addr", "add", host.Ipv4 + "/24", "dev", "eth0"});
  RunIp({"-n", ns, "-6", "addr", "add", host.Ipv6 + "/64", "dev", "eth0", "nodad"});
  RunIp({"-n", ns, "link", "set", "eth0", "up"});
  // The limited broadcast and IPv4 multicast need a route; IPv6 multicast
  // has one on every interface.
  RunIp({"-n", ns, "route", "add", "255.255.255.255/32", "dev", "eth0"});
  RunIp({"-n", ns, "route", "add", "224.0.0.0/4", "dev", "eth0"});
  // Datagrams to an address nobody claims wait for ARP and count against the
  // sender's socket buffer until it gives up; with the usual 3 s a discovery
  // of a sparse /24 range blocks its sender for a minute or more. Absent
  // hosts are given up after 100 ms here.
  RunIp({"-n", ns, "ntable", "change", "name", "arp_cache", "dev", "eth0", "mcast_probes", "1", "retrans", "100"});
}

std::vector<std::string> TLan::InHost(int AIndex, std::vector<std::string> AArgv) const {
  std::vector<std::string> argv{"ip", "netns", "exec", Host(AIndex).Namespace};
  argv.insert(argv.end(), AArgv.begin(), AArgv.end());
  return argv;
}

void TLan::TearDown() noexcept {
  try {
    // Deleting the veth in this namespace removes both ends at once; a
    // deleted namespace would free its end only later.
    for (std::size_t i = FHosts.size(); i > 0; --i) {
      RunIpQuietly({"link", "del", HostLink(static_cast<int>(i))}, nullptr);
      RunIpQuietly({"netns", "del", FHosts[i - 1].Namespace}, nullptr);
    }
    FHosts.clear();
    RunIpQuietly({"link", "del", FBridge}, nullptr);
  } catch (...) {
    // A teardown that cannot even start `ip` leaves the rest to the end of
    // the suite's namespace.
  }
}

}  // namespace tether::testing
