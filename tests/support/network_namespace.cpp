/*
 * Decides whether a test may use the network. InPrivateNetworkNamespace passes only when three
 * things hold: TETHER_TEST_NETNS is set, it matches the namespace /proc/self/ns/net now links to,
 * and every interface is lo or has a name starting with tth. Each failure message starts with the
 * same refusal text and adds the first reason found.
 */
#include "tests/support/network_namespace.h"

#include <net/if.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace tether::testing {
namespace {

constexpr const char* kRefusal =
    "this test uses the network and must run inside the private namespace of `make test` "
    "(scripts/netns-run); refusing to run it on the machine's own network: ";

std::string CurrentNetworkNamespace() {
  std::array<char, 64> target{};
  // One byte of the buffer is held back. An unreadable link gives an empty string, which never
  // equals a non-empty recorded value.
  const ssize_t length = readlink("/proc/self/ns/net", target.data(), target.size() - 1);
  return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string();
}

bool IsOurInterface(const std::string& name) { return name == "lo" || name.rfind("tth", 0) == 0; }

std::string ForeignInterface() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return "(interfaces unreadable)";
  std::string foreign;
  // The array from if_nameindex ends with an entry whose index is 0. Only the first foreign name
  // is returned, and an empty result means there is none.
  for (struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry) {
    if (!IsOurInterface(entry->if_name)) {
      foreign = entry->if_name;
      break;
    }
  }
  if_freenameindex(interfaces);
  return foreign;
}

}  // namespace

::testing::AssertionResult InPrivateNetworkNamespace() {
  const char* recorded = std::getenv("TETHER_TEST_NETNS");
  if (recorded == nullptr || *recorded == '\0') {
    return ::testing::AssertionFailure() << kRefusal << "TETHER_TEST_NETNS is not set";
  }
  const std::string current = CurrentNetworkNamespace();
  if (current != recorded) {
    return ::testing::AssertionFailure() << kRefusal << "current namespace " << current
                                         << " is not the recorded " << recorded;
  }
  const std::string foreign = ForeignInterface();
  if (!foreign.empty()) {
    return ::testing::AssertionFailure() << kRefusal << "interface " << foreign << " is not ours";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tether::testing
