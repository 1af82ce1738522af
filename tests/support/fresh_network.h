#pragma once

#include <gtest/gtest.h>

namespace tether::testing {

// Moves this process into a network namespace of its own, set up like the
// suite's (lo, the veth pair tth0/tth1, default routes), so that a test that
// binds the protocol's fixed ports or sends broadcasts meets no other test
// running at the same time. Refuses (and ends the process) unless it runs
// inside the suite's private namespace.
//
// REQUIRES: no other thread of this process runs yet.
void EnterFreshPrivateNetwork();

// Calls EnterFreshPrivateNetwork before the first test of the process. A test
// folder that needs it registers one at namespace scope:
//   const auto* const kFreshNetwork =
//       ::testing::AddGlobalTestEnvironment(new tether::testing::TFreshNetworkEnvironment);
class TFreshNetworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnterFreshPrivateNetwork(); }
};

}  // namespace tether::testing
