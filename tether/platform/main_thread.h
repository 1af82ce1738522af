#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace tether {

// Hand-over of work to the program's main thread. Library threads use it to
// raise events where the application expects them. The main thread is the one
// that ran the program's static initialisation (the thread of main()).
//
// Calls reach the main thread in one FIFO queue, so each calling thread's calls
// run in the order it made them. Nothing runs until the main thread pumps the
// queue with CheckSynchronize (or waits through ServeUntil). Thread-safe.

bool IsMainThread();

// Runs `fn` on the main thread and waits for it. On the main thread it runs at
// once. An exception thrown by `fn` is rethrown in the calling thread.
void Synchronize(const std::function<void()>& fn);

// Posts `fn` to the main thread without waiting. On the main thread it runs at once.
void Queue(std::function<void()> fn);
// Posts `fn` to the main thread without waiting; it runs on the main thread's
// next pump, also when posted from the main thread itself.
void Post(std::function<void()> fn);

// REQUIRES: called on the main thread.
// Runs every pending call, waiting up to `timeout_ms` for the first one when the
// queue is empty. Returns whether anything ran.
bool CheckSynchronize(uint32_t timeout_ms = 0);

// Waits until `done()` is true. On the main thread the wait keeps running
// pending calls, so a library thread that hands work over while the main thread
// waits for it cannot deadlock with it. Whoever makes `done()` true must call
// WakeMainThread afterwards, or the main thread notices only on its next poll.
void ServeUntil(const std::function<bool()>& done);

// Wakes a main thread that waits in CheckSynchronize or ServeUntil.
void WakeMainThread();

// Pumps the main thread for a console program until Terminate is called
// (from any thread, a signal handler excepted).
class TConsoleMainLoop {
 public:
  void Run();
  void Terminate();
  bool Terminated() const;

 private:
  std::atomic<bool> FTerminated{false};
};

}  // namespace tether
