#pragma once

#include <chrono>
#include <functional>

#include "tether/platform/main_thread.h"

namespace tether::testing {

// Serves main-thread hand-overs until `done()` holds or the time is up;
// returns whether it held. Waits of tests are bounded so a fault fails the
// test instead of hanging the suite.
inline bool ServeUntilOrTimeout(const std::function<bool()>& done,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The answer is the one seen when the wait ended: asking again could see a
  // later change and report a condition that did hold as failed.
  bool held = false;
  ServeUntil([&] {
    held = done();
    return held || std::chrono::steady_clock::now() >= deadline;
  });
  return held;
}

// Serves hand-overs for a fixed time, for checks that something does NOT happen.
inline void ServeFor(std::chrono::milliseconds span) {
  const auto deadline = std::chrono::steady_clock::now() + span;
  ServeUntil([&] { return std::chrono::steady_clock::now() >= deadline; });
}

}  // namespace tether::testing
