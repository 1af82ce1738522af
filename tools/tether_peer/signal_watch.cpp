#include "tools/tether_peer/signal_watch.h"

#include <pthread.h>

#include <csignal>

#include "tether/platform/main_thread.h"

namespace tether::peer {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

TSignalWatch::TSignalWatch() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  FThread = std::thread([this, set] {
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    if (!FClosing.load()) FSignal.store(received);
    WakeMainThread();
  });
}

TSignalWatch::~TSignalWatch() {
  // A signal of our own ends the wait when none came from outside.
  FClosing.store(true);
  if (!Stopped()) pthread_kill(FThread.native_handle(), SIGTERM);
  FThread.join();
}

}  // namespace tether::peer
