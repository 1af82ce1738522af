#pragma once

#include <gtest/gtest.h>

namespace tether::testing {

// Success only inside the private network namespace that scripts/netns-run
// makes (as `make test` does): the namespace it recorded is the current one
// and every interface in it is ours. Networked tests start with
// TETHER_REQUIRE_PRIVATE_NETWORK() so that they never run on a real network.
::testing::AssertionResult InPrivateNetworkNamespace();

}  // namespace tether::testing

#define TETHER_REQUIRE_PRIVATE_NETWORK() ASSERT_TRUE(::tether::testing::InPrivateNetworkNamespace())
