#include "tether/manager/tethering_log.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "tether/platform/main_thread.h"

namespace tether {
namespace {

// The switched-on items, one bit per item value; read without a lock by
// every writer.
std::atomic<uint8_t> gLogItems{0};

struct TLogState {
  std::mutex ReceiverMutex;  // guards Receiver
  TTetheringDoLog Receiver;
  std::mutex LogsMutex;  // guards Logs
  std::deque<std::string> Logs;
};

TLogState& State() {
  static TLogState state;
  return state;
}

uint8_t Bit(TTetheringLogItem item) { return static_cast<uint8_t>(1u << static_cast<uint8_t>(item)); }

TTetheringDoLog CurrentReceiver() {
  std::lock_guard lock(State().ReceiverMutex);
  return State().Receiver;
}

}  // namespace

void TTetheringLog::AddLogItem(TTetheringLogItem ALogItem) { gLogItems.fetch_or(Bit(ALogItem)); }

void TTetheringLog::RemoveLogItem(TTetheringLogItem ALogItem) {
  gLogItems.fetch_and(static_cast<uint8_t>(~Bit(ALogItem)));
}

bool TTetheringLog::IsLoggingItem(TTetheringLogItem ALogItem) {
  return (gLogItems.load(std::memory_order_relaxed) & Bit(ALogItem)) != 0;
}

void TTetheringLog::RegisterLog(TTetheringDoLog DoLog) {
  std::lock_guard lock(State().ReceiverMutex);
  State().Receiver = std::move(DoLog);
}

void TTetheringLog::Log(const std::string& Msg) {
  if (!CurrentReceiver()) return;
  auto& state = State();
  const bool on_main = IsMainThread();
  {
    std::lock_guard lock(state.LogsMutex);
    state.Logs.push_back(Msg);
    // Posting under the lock makes the order of the posts the order of the
    // queue; each post delivers the then oldest line, so every line goes once.
    if (!on_main) Queue(&TTetheringLog::QueueLog);
  }
  // On the main thread the step runs at once, after the lock is released.
  if (on_main) QueueLog();
}

std::size_t TTetheringLog::PendingCount() {
  std::lock_guard lock(State().LogsMutex);
  return State().Logs.size();
}

void TTetheringLog::QueueLog() {
  std::string line;
  {
    std::lock_guard lock(State().LogsMutex);
    if (State().Logs.empty()) return;
    line = std::move(State().Logs.front());
    State().Logs.pop_front();
  }
  DoLog(line);
}

void TTetheringLog::DoLog(const std::string& Msg) {
  // Checked again: the receiver may have gone since the line was queued.
  if (TTetheringDoLog receiver = CurrentReceiver()) receiver(Msg);
}

}  // namespace tether
