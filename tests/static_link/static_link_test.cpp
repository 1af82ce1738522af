// Nothing here refers to the probe module: whether its registration ran
// depends only on how the executable was linked.
#include <gtest/gtest.h>

#include "tether/manager/adapter_registry.h"
#include "tether/manager/tethering_adapter.h"

TEST(StaticLink, ProbeRegistrationFollowsTheLinkAnchor) {
  const bool registered = tether::TTetheringAdapters::GetAdapterInstance("StaticProbe") != nullptr;
  EXPECT_EQ(registered, PROBE_EXPECTED == 1);
}
