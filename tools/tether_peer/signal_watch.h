#pragma once

#include <atomic>
#include <thread>

namespace tether::peer {

// Turns SIGINT and SIGTERM into a flag that the main loop reads. The signals
// are blocked in every thread and taken by one thread of this class with
// sigwait, so no handler runs in the middle of library code; the thread wakes
// the main thread, which may be waiting for events.
//
// REQUIRES: made in main() before any other thread starts, so that every
// thread inherits the blocked signals.
class TSignalWatch {
 public:
  TSignalWatch();
  ~TSignalWatch();
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;

  bool Stopped() const { return FSignal.load() != 0; }
  // The signal received, 0 when none.
  int Signal() const { return FSignal.load(); }

 private:
  std::atomic<int> FSignal{0};
  std::atomic<bool> FClosing{false};
  std::thread FThread;
};

}  // namespace tether::peer
