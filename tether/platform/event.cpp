/*
 * A manual-reset event made of a mutex-guarded flag and a condition variable that SetEvent
 * broadcasts on.
 */
#include "tether/platform/event.h"

namespace tether {

void TEvent::SetEvent() {
  {
    std::lock_guard lock(FMutex);
    FSignaled = true;
  }
  // Notifying after the lock is released lets the woken waiters take it without blocking again.
  FChanged.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = false;
}

bool TEvent::IsSet() const {
  std::lock_guard lock(FMutex);
  return FSignaled;
}

TWaitResult TEvent::WaitFor(uint32_t timeout_ms) {
  std::unique_lock lock(FMutex);
  // The predicate covers spurious wake-ups; a time-out of 0 just reports the flag.
  const bool signaled =
      FChanged.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return FSignaled; });
  return signaled ? TWaitResult::Signaled : TWaitResult::Timeout;
}

void TEvent::Wait() {
  std::unique_lock lock(FMutex);
  FChanged.wait(lock, [this] { return FSignaled; });
}

}  // namespace tether
