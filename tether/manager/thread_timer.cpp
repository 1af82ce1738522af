#include "tether/manager/thread_timer.h"

#include <utility>

namespace tether {

TThreadTimer::TThreadTimer(uint32_t Timeout, TNotifyEvent AEvent)
    : FTimeout(Timeout), FOnTimer(std::move(AEvent)) {}

TThreadTimer::~TThreadTimer() {
  Stop();
  WaitFor();
}

void TThreadTimer::Cancel() {
  FCancelled = true;
  FEvent.SetEvent();
}

void TThreadTimer::Stop() {
  {
    std::lock_guard lock(FCallbackMutex);
    FOnTimer = nullptr;
  }
  FEvent.SetEvent();
}

TNotifyEvent TThreadTimer::TakeCallback() {
  std::lock_guard lock(FCallbackMutex);
  return std::exchange(FOnTimer, nullptr);
}

void TThreadTimer::Execute() {
  FEvent.WaitFor(FTimeout);
  if (FCancelled || Terminated()) return;
  // Taken out under the lock and called outside it, so Stop never waits for a
  // running callback.
  if (TNotifyEvent callback = TakeCallback()) callback(nullptr);
}

}  // namespace tether
