#pragma once

#include <atomic>
#include <thread>

namespace tether::detail {

// An eventfd that a waiting thread watches next to its socket, so that a stop
// wakes it at once instead of at its next time-out. Thread-safe.
class TWakeup {
 public:
  TWakeup();
  ~TWakeup();
  TWakeup(const TWakeup&) = delete;
  TWakeup& operator=(const TWakeup&) = delete;

  // Stays signalled until Reset.
  void Signal();
  void Reset();
  int Fd() const { return FFd; }

 private:
  int FFd;
};

enum class TReadiness { Ready, Timeout, Woken };

// Waits until `fd` is readable (or has an error or hang-up pending), `wakeup`
// is signalled, or `timeout_ms` have passed; a negative time-out waits without
// limit. A signal that interrupts the wait does not shorten it.
TReadiness WaitReadable(int fd, int timeout_ms, const TWakeup* wakeup = nullptr);
// Waits until `fd` can take more bytes, up to `timeout_ms`.
TReadiness WaitWritable(int fd, int timeout_ms);

// Joins a socket thread. On the main thread the wait keeps serving
// hand-overs first, because a callback running on `thread` may be waiting
// for the main thread. `finished` is set (then the main thread woken) by the
// thread as its last step.
void JoinServing(std::thread& thread, const std::atomic<bool>& finished);

}  // namespace tether::detail
