/*
 * Moves the process into a new network namespace of its own. It first requires that it is already
 * inside the suite's private namespace, then unshares, and then runs the source tree's netns-setup
 * script. Last, it records the new namespace in TETHER_TEST_NETNS so later namespace checks accept
 * it. Any failed step ends the process.
 */
#include "tests/support/fresh_network.h"

#include <sched.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/network_namespace.h"

namespace tether::testing {
namespace {

[[noreturn]] void Refuse(const std::string& AWhy) {
  std::fprintf(stderr, "fresh private network: %s\n", AWhy.c_str());
  std::fflush(stderr);
  // _Exit ends the process without atexit handlers or static destructors, so stderr is flushed
  // first to keep the reason.
  std::_Exit(1);
}

std::string CurrentNetworkNamespace() {
  std::array<char, 64> target{};
  const ssize_t length = readlink("/proc/self/ns/net", target.data(), target.size() - 1);
  return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

void EnterFreshPrivateNetwork() {
  const ::testing::AssertionResult inside = InPrivateNetworkNamespace();
  if (!inside) Refuse(inside.message());
  if (unshare(CLONE_NEWNET) != 0) Refuse("unshare(CLONE_NEWNET) failed");
  const std::string setup = std::string(TETHER_SOURCE_DIR) + "/scripts/netns-setup";
  if (std::system(setup.c_str()) != 0) Refuse(setup + " failed");
  // If the link cannot be read, an empty value is recorded, and later checks treat an empty value
  // as unset.
  setenv("TETHER_TEST_NETNS", CurrentNetworkNamespace().c_str(), 1);
}

}  // namespace tether::testing
