/*
 * Checks that TCommandQueue hands out strings first in, first out, and that its WaitCommand blocks
 * until a command is waiting or its time-out runs out. Tests that time a wait use kLongWaitMs as
 * the time-out. A wait that ends under kPromptly must therefore have woken early. The consumer
 * test repeats the pattern callers use: wait, then drain with Count and Dequeue until the queue is
 * empty.
 */
#include "tether/manager/command_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tether {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough that a wait which ran out could never pass for a wake-up.
constexpr uint32_t kLongWaitMs = 20000;
// A quarter of the long wait, 5000 ms: far above any real wake-up and far below a wait that ran to
// its end.
constexpr auto kPromptly = milliseconds(kLongWaitMs / 4);

milliseconds TimeOf(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(CommandQueue, FirstInFirstOut) {
  TCommandQueue queue;
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Dequeue(), "");
  queue.Enqueue("a|1");
  queue.Enqueue("b|2");
  queue.Enqueue("");
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_EQ(queue.Dequeue(), "a|1");
  EXPECT_EQ(queue.Dequeue(), "b|2");
  EXPECT_EQ(queue.Dequeue(), "");
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Dequeue(), "");
}

TEST(CommandQueue, WaitOnEmptyQueueEndsAfterItsTimeout) {
  TCommandQueue queue;
  const milliseconds waited = TimeOf([&] { queue.WaitCommand(); });
  // 10 ms of slack covers clock granularity; the default time-out must be waited out, not skipped.
  EXPECT_GE(waited, milliseconds(TCommandQueue::DefaultWaitTimeoutMs - 10));
  EXPECT_LT(waited, kPromptly);
}

TEST(CommandQueue, WaitReturnsAtOnceForAWaitingCommand) {
  // The signal of a command enqueued before the wait is never lost, not even
  // by a second wait on the same command.
  TCommandQueue queue(kLongWaitMs);
  queue.Enqueue("x");
  EXPECT_LT(TimeOf([&] { queue.WaitCommand(); }), kPromptly);
  EXPECT_LT(TimeOf([&] { queue.WaitCommand(); }), kPromptly);
  EXPECT_EQ(queue.Dequeue(), "x");
}

TEST(CommandQueue, WaitWakesWhenAnotherThreadEnqueues) {
  TCommandQueue queue(kLongWaitMs);
  std::promise<void> ready;
  auto waited = std::async(std::launch::async, [&] {
    ready.set_value();
    return TimeOf([&] { queue.WaitCommand(); });
  });
  // Waits until the waiting thread runs, though it may not yet be inside WaitCommand; either way
  // the enqueue must end the wait promptly.
  ready.get_future().wait();
  queue.Enqueue("x");
  EXPECT_LT(waited.get(), kPromptly);
  EXPECT_EQ(queue.Count(), 1u);
}

TEST(CommandQueue, ConsumerLoopLosesNoCommand) {
  constexpr int kCommands = 2000;
  TCommandQueue queue(kLongWaitMs);
  std::thread producer([&] {
    for (int i = 0; i < kCommands; ++i) queue.Enqueue(std::to_string(i));
  });
  int next = 0;
  const milliseconds took = TimeOf([&] {
    // One wake may cover many enqueues, so each wake drains everything; comparing with the counter
    // checks both order and that nothing is lost.
    while (next < kCommands) {
      queue.WaitCommand();
      while (queue.Count() > 0) EXPECT_EQ(queue.Dequeue(), std::to_string(next++));
    }
  });
  producer.join();
  EXPECT_EQ(next, kCommands);
  EXPECT_LT(took, kPromptly);
}

}  // namespace
}  // namespace tether
