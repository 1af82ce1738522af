/*
 * Checks the main-thread dispatcher: Synchronize runs a call on the main thread and waits for it,
 * Queue hands a call over without waiting, and Post always defers. Calls from other threads run
 * only when the main thread pumps with CheckSynchronize, joins a thread with WaitFor, or runs
 * TConsoleMainLoop. The test runner's thread counts as the main thread.
 */
#include "tether/platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tether/platform/event.h"
#include "tether/platform/thread.h"

namespace tether {
namespace {

// Pumps the main thread until `done` or a generous bound; the bound only keeps a
// broken build from hanging the suite.
void PumpUntil(const std::function<bool()>& done) {
  // Stops at 1000 pumps even if done never turns true.
  for (int i = 0; i < 1000 && !done(); ++i) CheckSynchronize(10);
}

TEST(MainThread, TheTestRunnerIsTheMainThread) {
  EXPECT_TRUE(IsMainThread());
  bool worker_is_main = true;
  // A plain std::thread is not the main thread.
  std::thread([&] { worker_is_main = IsMainThread(); }).join();
  EXPECT_FALSE(worker_is_main);
}

TEST(MainThread, SynchronizeRunsOnTheMainThreadAndWaits) {
  std::atomic<bool> ran_on_main{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    Synchronize([&] { ran_on_main = IsMainThread(); });
    returned = true;
  });
  // The worker stays blocked in Synchronize until a pump runs its call, so returned can only
  // become true after that.
  PumpUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_TRUE(ran_on_main);
}

TEST(MainThread, CallsMadeOnTheMainThreadRunAtOnce) {
  int order = 0;
  int synchronized_at = -1;
  int queued_at = -1;
  // On the main thread, Synchronize and Queue both run at once, in the order they are called.
  Synchronize([&] { synchronized_at = order++; });
  Queue([&] { queued_at = order++; });
  EXPECT_EQ(synchronized_at, 0);
  EXPECT_EQ(queued_at, 1);
  // With nothing pending, a pump returns false.
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST(MainThread, APostFromTheMainThreadWaitsForTheNextPump) {
  bool ran = false;
  // Post defers even on the main thread; the next pump runs it and returns true.
  Post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_TRUE(ran);
}

TEST(MainThread, AnExceptionInASynchronizedCallReachesTheCaller) {
  std::atomic<bool> caught{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    try {
      // The exception thrown on the main thread is raised again in the worker, out of Synchronize.
      Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& error) {
      caught = std::string(error.what()) == "boom";
    }
    returned = true;
  });
  PumpUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(MainThread, EachThreadsCallsKeepTheirOrder) {
  constexpr int kCalls = 200;
  // Only the main thread touches seen, so no lock is needed.
  std::map<int, std::vector<int>> seen;  // touched on the main thread only
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int id = 0; id < 2; ++id) {
    workers.emplace_back([&, id] {
      for (int i = 0; i < kCalls; ++i) {
        // Every 50th call is synchronous, so each thread mixes waiting and non-waiting calls while
        // keeping one order.
        if (i % 50 == 49) {
          Synchronize([&, id, i] { seen[id].push_back(i); });
        } else {
          Queue([&, id, i] { seen[id].push_back(i); });
        }
      }
      ++finished;
    });
  }
  // The sizes are checked as well as finished, because queued calls may still be waiting after
  // both workers are done.
  PumpUntil([&] { return finished == 2 && seen[0].size() == kCalls && seen[1].size() == kCalls; });
  for (auto& worker : workers) worker.join();
  for (int id = 0; id < 2; ++id) {
    ASSERT_EQ(seen[id].size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[id][static_cast<std::size_t>(i)], i);
  }
}

// The main thread joins a thread that is blocked handing work to it: the join
// keeps serving, so both finish.
TEST(MainThread, JoiningAThreadThatSynchronizesDoesNotDeadlock) {
  class TSynchronizingThread : public TThread {
   public:
    TEvent Entered;
    std::atomic<bool> Served{false};
    // Waits in the destructor so the thread has finished before its members are destroyed.
    ~TSynchronizingThread() override { WaitFor(); }

   protected:
    void Execute() override {
      Entered.SetEvent();
      Synchronize([this] { Served = IsMainThread(); });
    }
  };
  TSynchronizingThread thread;
  thread.Start();
  // Waiting for Entered ensures Execute has begun before the join starts.
  ASSERT_EQ(thread.Entered.WaitFor(10000), TWaitResult::Signaled);
  // WaitFor on the main thread serves the worker's Synchronize, so the join can finish.
  thread.WaitFor();
  EXPECT_TRUE(thread.Served);
}

TEST(MainThread, ConsoleLoopServesUntilTerminated) {
  TConsoleMainLoop loop;
  std::atomic<int> served{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) Synchronize([&] { ++served; });
    Queue([&] { ++served; });
    // Terminate is called from the worker after all four calls are handed over, and the count of 4
    // shows the queued call ran before Run returned.
    loop.Terminate();
  });
  loop.Run();
  worker.join();
  EXPECT_TRUE(loop.Terminated());
  EXPECT_EQ(served, 4);
}

}  // namespace
}  // namespace tether
