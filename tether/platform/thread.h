#pragma once

#include <atomic>
#include <exception>
#include <thread>

#include "tether/platform/object.h"

namespace tether {

// A thread object: a subclass puts its work in Execute, its creator calls Start
// and, before destroying it, Terminate and WaitFor. Terminate only asks; Execute
// watches Terminated() and returns. A waiting main thread keeps serving
// hand-overs (see main_thread.h), so Execute may Synchronize freely.
//
// REQUIRES: a subclass whose Execute touches its own members waits for the
// thread in its own destructor; the base destructor waits too, but by then the
// subclass's members are gone.
class TThread : public TObject {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  ~TThread() override;

  // Starts Execute on a new thread; a second call does nothing.
  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Waits for Execute to return. REQUIRES: not called from the thread itself.
  void WaitFor();
  bool Started() const { return FStarted; }
  bool Finished() const { return FFinished; }
  // What Execute threw, if anything; the thread ends instead of the program.
  std::exception_ptr FatalException() const { return FFatalException; }

 protected:
  virtual void Execute() = 0;
  // Called by Terminate after the flag is set, to wake a waiting Execute.
  virtual void TerminatedSet() {}

 private:
  void Run();

  std::thread FThread;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::exception_ptr FFatalException;  // written by the thread before FFinished
};

}  // namespace tether
