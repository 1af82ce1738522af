/*
 * Keeps retired threads under a mutex and hands the ones to be freed back out, so they are
 * destroyed only after the lock is released.
 */
#include "tether/platform/retired_threads.h"

#include <algorithm>
#include <iterator>

namespace tether {

void TRetiredThreads::Add(std::unique_ptr<TThread> AThread) {
  if (AThread) {
    std::scoped_lock lock(FLock);
    FThreads.push_back(std::move(AThread));
  }
  Take(false);  // the ended ones are joined and freed here, outside the lock
}

void TRetiredThreads::FreeAll() { Take(true); }

std::vector<std::unique_ptr<TThread>> TRetiredThreads::Take(bool AAll) {
  std::scoped_lock lock(FLock);
  // Entries for which this is true stay in front, in their order; with AAll, none stay.
  const auto kept = std::stable_partition(FThreads.begin(), FThreads.end(),
                                          [AAll](const auto& AThread) { return !AAll && !AThread->Finished(); });
  std::vector<std::unique_ptr<TThread>> taken;
  std::move(kept, FThreads.end(), std::back_inserter(taken));
  FThreads.erase(kept, FThreads.end());
  return taken;
}

}  // namespace tether
