#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "tether/platform/event.h"
#include "tether/platform/object.h"
#include "tether/platform/thread.h"

namespace tether {

// A one-shot timer on a thread of its own. It is created suspended; its creator
// starts it and frees it. When the time is up it calls OnTimer(nullptr) on the
// timer's thread, unless Cancel or Stop ended the wait first: it fires at most
// once. Destroying it stops it and waits for its thread; on the main thread the
// wait keeps serving hand-overs, so a callback that is handing an event to the
// main thread can finish. Thread-safe.
//
// REQUIRES: not destroyed from its own callback.
class TThreadTimer : public TThread {
 public:
  TThreadTimer(uint32_t Timeout, TNotifyEvent AEvent);
  ~TThreadTimer() override;

  // Ends the wait; the callback will not run.
  void Cancel();
  // Drops the callback and ends the wait.
  void Stop();

  uint32_t Timeout() const { return FTimeout; }
  bool Cancelled() const { return FCancelled; }

 protected:
  void Execute() override;
  void TerminatedSet() override { FEvent.SetEvent(); }

 private:
  TNotifyEvent TakeCallback();

  const uint32_t FTimeout;
  std::mutex FCallbackMutex;  // guards FOnTimer
  TNotifyEvent FOnTimer;
  TEvent FEvent;
  std::atomic<bool> FCancelled{false};
};

}  // namespace tether
