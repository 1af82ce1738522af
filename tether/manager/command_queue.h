#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "tether/platform/event.h"

namespace tether {

// Received manager commands waiting for their communication thread, each an
// item of "remote connection|command text". Thread-safe: socket threads
// enqueue, the communication thread waits and dequeues.
class TCommandQueue {
 public:
  // Longest idle wait of the consumer.
  static constexpr uint32_t DefaultWaitTimeoutMs = 100;

  explicit TCommandQueue(uint32_t AWaitTimeoutMs = DefaultWaitTimeoutMs)
      : FWaitTimeoutMs(AWaitTimeoutMs) {}
  TCommandQueue(const TCommandQueue&) = delete;
  TCommandQueue& operator=(const TCommandQueue&) = delete;

  void Enqueue(std::string ACommand);
  // The oldest item, or an empty string when none waits.
  std::string Dequeue();
  std::size_t Count() const;
  // Returns as soon as an item waits, at the latest after the wait time-out.
  void WaitCommand();

 private:
  const uint32_t FWaitTimeoutMs;
  mutable std::recursive_mutex FLock;  // guards FQueue and the reset of FEvent
  std::deque<std::string> FQueue;
  TEvent FEvent;  // set while an enqueued item may be waiting
};

}  // namespace tether
