#include "tether/manager/command_queue.h"

#include <utility>

namespace tether {

void TCommandQueue::Enqueue(std::string ACommand) {
  std::scoped_lock lock(FLock);
  FQueue.push_back(std::move(ACommand));
  FEvent.SetEvent();
}

std::string TCommandQueue::Dequeue() {
  std::scoped_lock lock(FLock);
  if (FQueue.empty()) return {};
  std::string command = std::move(FQueue.front());
  FQueue.pop_front();
  return command;
}

std::size_t TCommandQueue::Count() const {
  std::scoped_lock lock(FLock);
  return FQueue.size();
}

void TCommandQueue::WaitCommand() {
  {
    // Resetting only an empty queue, under the lock that Enqueue takes, means
    // no signal can be lost between the consumer's Count check and the wait.
    std::scoped_lock lock(FLock);
    if (!FQueue.empty()) return;
    FEvent.ResetEvent();
  }
  FEvent.WaitFor(FWaitTimeoutMs);
}

}  // namespace tether
