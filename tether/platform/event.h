#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tether {

enum class TWaitResult { Signaled, Timeout };

// A manual-reset event: once set it stays set, releasing every waiter, until
// ResetEvent. Thread-safe.
class TEvent {
 public:
  explicit TEvent(bool initially_set = false) : FSignaled(initially_set) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;

  // Waits until the event is set or `timeout_ms` milliseconds have passed.
  TWaitResult WaitFor(uint32_t timeout_ms);
  // Waits without a time limit.
  void Wait();

 private:
  mutable std::mutex FMutex;  // guards FSignaled
  std::condition_variable FChanged;
  bool FSignaled;
};

}  // namespace tether
