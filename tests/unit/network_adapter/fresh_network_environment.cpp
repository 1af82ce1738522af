#include "tests/support/fresh_network.h"

// These tests bind the protocol's fixed ports and send broadcasts and
// multicasts; each test process gets a private network of its own.
const auto* const kFreshNetwork = ::testing::AddGlobalTestEnvironment(new tether::testing::TFreshNetworkEnvironment);
