/*
 * Implements an adapter and communication thread that never touch the network. The adapter creates
 * a TFakeCommThread carrying its own listening flag. The thread reports initialisation at once,
 * then only waits on its command queue until it is terminated. Any send raises a communication
 * exception naming the target connection.
 */
#include "tests/support/fake_adapter.h"

#include <utility>

#include "tether/exceptions.h"

namespace tether::testing {

TFakeCommThread::TFakeCommThread(TTetheringAdapter* AnAdapter, bool AListening)
    : TTetheringManagerCommunicationThread(AnAdapter), FListening(AListening) {}

// StopThread runs in the derived destructor, so Execute has ended before this class's members go
// away.
TFakeCommThread::~TFakeCommThread() { StopThread(); }

void TFakeCommThread::Execute() {
  CommunicationThreadInitialized();
  // Terminate wakes the queue, so this ends as soon as the thread is stopped.
  while (!Terminated()) CommandQueue().WaitCommand();
}

void TFakeCommThread::DoSendCommand(const std::string& AConnection, const std::string&) {
  throw ETetheringCommException("fake adapter reaches nobody: " + AConnection);
}

TFakeAdapter::TFakeAdapter(std::string AType, bool AListens) : FType(std::move(AType)), FListens(AListens) {}

TFakeAdapter::~TFakeAdapter() { ReleaseThreads(); }

void TFakeAdapter::DoDiscoverManagers(uint32_t, const std::vector<std::string>&, const std::vector<std::string>&,
                                      const std::vector<std::string>&) {}

std::unique_ptr<TTetheringManagerCommunicationThread> TFakeAdapter::DoCreateCommunicationThread() {
  return std::make_unique<TFakeCommThread>(this, FListens);
}

}  // namespace tether::testing
