#pragma once

#include <string>
#include <vector>

namespace tether::testing {

// One machine of a test LAN: a named network namespace with one interface,
// eth0, on the LAN's bridge.
struct TLanHost {
  std::string Namespace;
  std::string Ipv4;  // 10.88.0.N/24
  std::string Ipv6;  // fd88::N/64
};

// A LAN of AHosts machines built inside the suite's private namespace: a
// bridge and, per host, a named namespace joined to it by a veth pair. The
// interfaces left in the suite's namespace are named tth… (the suite checks
// that every interface there is its own), and every name carries the test
// process's id, so LAN tests may run side by side. Hosts get no default
// route, so a name lookup fails at once instead of waiting for a DNS server
// that is not there; broadcast and multicast leave through eth0. An address
// that no host claims is given up after 100 ms of ARP.
//
// Everything is removed by the destructor, also after a failed assertion.
// Processes started in the hosts must have ended before it runs.
class TLan {
 public:
  // Raises std::runtime_error, after removing what it made, when a step fails.
  explicit TLan(int AHosts);
  ~TLan();
  TLan(const TLan&) = delete;
  TLan& operator=(const TLan&) = delete;

  // AIndex counts from 1, like the hosts' addresses.
  const TLanHost& Host(int AIndex) const { return FHosts.at(static_cast<std::size_t>(AIndex - 1)); }
  // AArgv run inside host AIndex.
  std::vector<std::string> InHost(int AIndex, std::vector<std::string> AArgv) const;

 private:
  void Build(int AHosts);
  void AddHost(int AIndex);
  void TearDown() noexcept;
  std::string HostLink(int AIndex) const;

  std::string FSuffix;  // the process id
  std::string FBridge;
  std::vector<TLanHost> FHosts;
};

// Runs `ip` with AArgs and waits for it; raises std::runtime_error with its
// output when it fails.
void RunIp(const std::vector<std::string>& AArgs);

}  // namespace tether::testing
