#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "tether/platform/thread.h"

namespace tether {

// Threads that are done with but may still be running: a timer stopped from
// inside its own callback chain cannot be joined there, so it is kept here
// and freed once its thread has ended, or when the owner goes. Thread-safe.
class TRetiredThreads {
 public:
  TRetiredThreads() = default;
  TRetiredThreads(const TRetiredThreads&) = delete;
  TRetiredThreads& operator=(const TRetiredThreads&) = delete;
  ~TRetiredThreads() { FreeAll(); }

  // Keeps AThread (null is ignored) and frees those that have ended.
  void Add(std::unique_ptr<TThread> AThread);
  // Waits for every kept thread and frees it.
  // REQUIRES: not called from one of the kept threads.
  void FreeAll();

 private:
  // Takes the kept threads out: all of them, or only those that have ended.
  std::vector<std::unique_ptr<TThread>> Take(bool AAll);

  std::mutex FLock;  // guards FThreads; never held while a thread is joined
  std::vector<std::unique_ptr<TThread>> FThreads;
};

}  // namespace tether
