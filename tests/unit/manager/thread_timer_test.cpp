#include "tether/manager/thread_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tether/platform/main_thread.h"

namespace tether {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Counts calls and remembers the sender; the timer thread writes, the test reads.
struct TFiring {
  std::atomic<int> Calls{0};
  std::atomic<bool> SenderWasNull{false};
  TEvent Fired;
  TNotifyEvent Callback() {
    return [this](TObject* Sender) {
      SenderWasNull = Sender == nullptr;
      ++Calls;
      Fired.SetEvent();
    };
  }
};

TEST(ThreadTimer, FiresOnceWithNoSenderAfterItsTimeout) {
  TFiring firing;
  const auto start = steady_clock::now();
  TThreadTimer timer(50, firing.Callback());
  timer.Start();
  ASSERT_EQ(firing.Fired.WaitFor(30000), TWaitResult::Signaled);
  EXPECT_GE(steady_clock::now() - start, milliseconds(50));
  timer.WaitFor();
  EXPECT_EQ(firing.Calls, 1);
  EXPECT_TRUE(firing.SenderWasNull);
  EXPECT_TRUE(timer.Finished());
}

TEST(ThreadTimer, CancelStopAndDestructionEndTheWaitWithoutFiring) {
  enum class TEnd { Cancel, Stop, Destroy };
  for (TEnd end : {TEnd::Cancel, TEnd::Stop, TEnd::Destroy}) {
    TFiring firing;
    const auto start = steady_clock::now();
    {
      // Long enough that only an early end lets the test finish in time.
      TThreadTimer timer(600000, firing.Callback());
      timer.Start();
      if (end == TEnd::Cancel) timer.Cancel();
      if (end == TEnd::Stop) timer.Stop();
      if (end != TEnd::Destroy) {
        timer.WaitFor();
        EXPECT_TRUE(timer.Finished());
      }
    }
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(60)) << static_cast<int>(end);
    EXPECT_EQ(firing.Calls, 0) << static_cast<int>(end);
  }
}

TEST(ThreadTimer, NeverStartedTimerIsDestroyedWithoutFiring) {
  TFiring firing;
  { TThreadTimer timer(1, firing.Callback()); }
  EXPECT_EQ(firing.Calls, 0);
}

// The callback hands an event to the main thread while the main thread
// destroys the timer: the destruction keeps serving, so both finish.
TEST(ThreadTimer, DestroyingOnTheMainThreadWhileTheCallbackSynchronizesDoesNotDeadlock) {
  TEvent in_callback;
  std::atomic<bool> handed_over{false};
  {
    TThreadTimer timer(1, [&](TObject*) {
      in_callback.SetEvent();
      Synchronize([&] { handed_over = IsMainThread(); });
    });
    timer.Start();
    ASSERT_EQ(in_callback.WaitFor(30000), TWaitResult::Signaled);
  }
  EXPECT_TRUE(handed_over);
}

}  // namespace
}  // namespace tether
