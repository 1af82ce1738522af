#include "tests/support/fresh_network.h"

// Every process of this suite works in a network of its own, so that tests
// running side by side never meet each other's ports or datagrams.
const auto* const kFreshNetwork = ::testing::AddGlobalTestEnvironment(new tether::testing::TFreshNetworkEnvironment);
