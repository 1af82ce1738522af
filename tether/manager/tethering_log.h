#pragma once

#include <functional>
#include <string>

#include "tether/manager/log_item.h"

namespace tether {

// The one receiver of log lines; it is always called on the main thread.
using TTetheringDoLog = std::function<void(const std::string& Msg)>;

// Process-wide opt-in trace log. Writers ask IsLoggingItem before they build a
// line, so a switched-off item costs one byte test. Lines reach the receiver on
// the main thread, each once, in the order they were written. Thread-safe.
class TTetheringLog {
 public:
  static void AddLogItem(TTetheringLogItem ALogItem);
  static void RemoveLogItem(TTetheringLogItem ALogItem);
  static bool IsLoggingItem(TTetheringLogItem ALogItem);

  // Replaces the receiver; an empty callback switches delivery off.
  static void RegisterLog(TTetheringDoLog DoLog);
  // Queues a line for the receiver; dropped at once when none is registered.
  static void Log(const std::string& Msg);

  // Lines written and not yet delivered.
  static std::size_t PendingCount();

 private:
  static void QueueLog();
  static void DoLog(const std::string& Msg);
};

}  // namespace tether
