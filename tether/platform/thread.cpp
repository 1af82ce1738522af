#include "tether/platform/thread.h"

#include <stdexcept>

#include "tether/platform/main_thread.h"

namespace tether {

TThread::~TThread() {
  if (FThread.joinable()) {
    Terminate();
    WaitFor();
  }
}

void TThread::Start() {
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
  FTerminated = true;
  TerminatedSet();
}

void TThread::WaitFor() {
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    throw std::logic_error("TThread::WaitFor called from the thread itself");
  }
  // The main thread keeps serving hand-overs until Execute has returned, so a
  // thread blocked in Synchronize can finish; only then is the join immediate.
  if (IsMainThread()) ServeUntil([this] { return Finished(); });
  FThread.join();
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  FFinished = true;
  WakeMainThread();
}

}  // namespace tether
