#pragma once

#include <string>

#include "tether/manager/log_item.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/thread_timer.h"
#include "tether/platform/object.h"

namespace tether {

// The abstract base of every adapter: one transport family through which a
// manager finds other managers and talks to them. Concrete adapters register a
// factory in TTetheringAdapters under their type name.
class TTetheringAdapter : public TObject {
 public:
  using TTetheringLogItem = tether::TTetheringLogItem;
  using TThreadTimer = tether::TThreadTimer;

  virtual std::string GetAdapterType() const = 0;
  // Whether the adapter's communication thread is up and listening.
  virtual bool IsListening() const = 0;

  // The process-wide log, reached through the adapter class.
  static void AddLogItem(TTetheringLogItem ALogItem) { TTetheringLog::AddLogItem(ALogItem); }
  static void RemoveLogItem(TTetheringLogItem ALogItem) { TTetheringLog::RemoveLogItem(ALogItem); }
  static bool IsLoggingItem(TTetheringLogItem ALogItem) { return TTetheringLog::IsLoggingItem(ALogItem); }
  static void RegisterLog(TTetheringDoLog DoLog) { TTetheringLog::RegisterLog(std::move(DoLog)); }
  static void Log(const std::string& Msg) { TTetheringLog::Log(Msg); }
};

}  // namespace tether
