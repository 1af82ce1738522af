#include "tests/support/network_namespace.h"

#include <gtest/gtest.h>

// Every networked test relies on the suite running in the private namespace
// that `make test` sets up; this fails when that set-up is missing or broken.
TEST(NetworkNamespace, SuiteRunsInsideAPrivateNamespace) { TETHER_REQUIRE_PRIVATE_NETWORK(); }
