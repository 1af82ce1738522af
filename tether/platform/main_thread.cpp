#include "tether/platform/main_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tether {
namespace {

// Captured during static initialisation, which runs on the thread of main().
const std::thread::id gMainThreadId = std::this_thread::get_id();

// Safety net for waits whose wake-up was missed; real wake-ups come at once.
constexpr auto kServePoll = std::chrono::milliseconds(20);

class TMainThreadQueue {
 public:
  static TMainThreadQueue& Instance() {
    static TMainThreadQueue instance;
    return instance;
  }

  void Post(std::function<void()> fn) {
    {
      std::lock_guard lock(FMutex);
      FPending.push_back(std::move(fn));
    }
    FWake.notify_all();
  }

  void Wake() {
    {
      std::lock_guard lock(FMutex);
      ++FWakeCount;
    }
    FWake.notify_all();
  }

  // Runs pending calls one at a time, outside the lock, so a call may post more.
  bool RunPending() {
    bool ran = false;
    while (auto fn = TakeOne()) {
      fn();
      ran = true;
    }
    return ran;
  }

  // Waits until a wake-up comes or the time is up, or, for the main thread
  // that will run it, until a call is pending.
  void WaitForWork(std::chrono::milliseconds timeout, bool wake_on_pending) {
    std::unique_lock lock(FMutex);
    const uint64_t seen = FWakeCount;
    FWake.wait_for(lock, timeout,
                   [&] { return (wake_on_pending && !FPending.empty()) || FWakeCount != seen; });
  }

 private:
  std::function<void()> TakeOne() {
    std::lock_guard lock(FMutex);
    if (FPending.empty()) return nullptr;
    std::function<void()> fn = std::move(FPending.front());
    FPending.pop_front();
    return fn;
  }

  std::mutex FMutex;  // guards FPending and FWakeCount
  std::condition_variable FWake;
  std::deque<std::function<void()>> FPending;
  uint64_t FWakeCount = 0;
};

// One blocking hand-over: the main thread runs the call and finishes it; the
// caller waits and rethrows a failure. The failure is moved, never copied, so
// the caller's thread alone releases it.
class TSynchronizedCall {
 public:
  void Finish(std::exception_ptr failure) {
    // Notified under the lock: the caller may free this object as soon as it
    // sees FFinished.
    std::lock_guard lock(FMutex);
    FFailure = std::move(failure);
    FFinished = true;
    FDone.notify_one();
  }

  void WaitAndRethrow() {
    std::exception_ptr failure;
    {
      std::unique_lock lock(FMutex);
      FDone.wait(lock, [this] { return FFinished; });
      failure = std::move(FFailure);
    }
    if (failure) std::rethrow_exception(std::move(failure));
  }

 private:
  std::mutex FMutex;  // guards FFinished and FFailure
  std::condition_variable FDone;
  bool FFinished = false;
  std::exception_ptr FFailure;
};

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThreadId; }

void Synchronize(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  TSynchronizedCall call;
  TMainThreadQueue::Instance().Post([&fn, &call] {
    std::exception_ptr failure;
    try {
      fn();
    } catch (...) {
      failure = std::current_exception();
    }
    call.Finish(std::move(failure));
  });
  call.WaitAndRethrow();
}

void Queue(std::function<void()> fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  TMainThreadQueue::Instance().Post(std::move(fn));
}

void Post(std::function<void()> fn) { TMainThreadQueue::Instance().Post(std::move(fn)); }

bool CheckSynchronize(uint32_t timeout_ms) {
  if (!IsMainThread()) return false;
  auto& queue = TMainThreadQueue::Instance();
  if (queue.RunPending()) return true;
  if (timeout_ms == 0) return false;
  queue.WaitForWork(std::chrono::milliseconds(timeout_ms), true);
  return queue.RunPending();
}

void ServeUntil(const std::function<bool()>& done) {
  auto& queue = TMainThreadQueue::Instance();
  const bool serve = IsMainThread();
  for (;;) {
    if (serve) queue.RunPending();
    if (done()) return;
    queue.WaitForWork(kServePoll, serve);
  }
}

void WakeMainThread() { TMainThreadQueue::Instance().Wake(); }

void TConsoleMainLoop::Run() {
  while (!Terminated()) CheckSynchronize(100);
  CheckSynchronize(0);
}

void TConsoleMainLoop::Terminate() {
  FTerminated = true;
  WakeMainThread();
}

bool TConsoleMainLoop::Terminated() const { return FTerminated; }

}  // namespace tether
