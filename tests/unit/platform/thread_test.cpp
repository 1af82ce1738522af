/*
 * Tests the manual-reset event and the thread base class. A wait times out while the event is
 * unset, and once set the event releases every waiter until reset. Terminate wakes a worker
 * through the TerminatedSet hook, and an exception thrown by Execute is kept as FatalException
 * instead of escaping the thread.
 */
#include "tether/platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tether/platform/event.h"

namespace tether {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(Event, WaitTimesOutWhenUnsetAndStaysSetOnceSet) {
  TEvent event;
  const auto start = steady_clock::now();
  EXPECT_EQ(event.WaitFor(30), TWaitResult::Timeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));

  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::Signaled);
  EXPECT_EQ(event.WaitFor(0), TWaitResult::Signaled);  // manual reset: still set
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::Timeout);
}

TEST(Event, SetFromAnotherThreadReleasesEveryWaiter) {
  TEvent event;
  std::atomic<int> released{0};
  // Either waiter may reach WaitFor after SetEvent; a manual-reset event stays set, so it is
  // released all the same.
  std::thread first([&] { if (event.WaitFor(60000) == TWaitResult::Signaled) ++released; });
  std::thread second([&] { if (event.WaitFor(60000) == TWaitResult::Signaled) ++released; });
  event.SetEvent();
  first.join();
  second.join();
  EXPECT_EQ(released, 2);
}

class TWaitingThread : public TThread {
 public:
  // Terminate fires TerminatedSet, which wakes the blocked wait, and WaitFor then joins before the
  // members are destroyed.
  ~TWaitingThread() override {
    Terminate();
    WaitFor();
  }
  std::atomic<bool> SawTerminate{false};

 protected:
  void Execute() override {
    FWake.WaitFor(60000);
    // Records whether Terminate had already run when the wait ended.
    SawTerminate = Terminated();
  }
  void TerminatedSet() override { FWake.SetEvent(); }

 private:
  TEvent FWake;
};

TEST(Thread, TerminateWakesExecuteAndWaitForJoins) {
  TWaitingThread thread;
  EXPECT_FALSE(thread.Started());
  thread.Start();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(thread.SawTerminate);
}

TEST(Thread, AnExceptionInExecuteEndsOnlyTheThread) {
  class TThrowingThread : public TThread {
   public:
    ~TThrowingThread() override { WaitFor(); }

   protected:
    void Execute() override { throw std::runtime_error("worker failed"); }
  };
  TThrowingThread thread;
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(thread.FatalException());
  // Rethrowing the stored exception_ptr restores the original exception type.
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST(Thread, DestroyingANeverStartedThreadIsHarmless) {
  TWaitingThread thread;
  // Destruction calls Terminate and WaitFor on a thread that never started, and this must not
  // block.
  EXPECT_FALSE(thread.Finished());
}

}  // namespace
}  // namespace tether
