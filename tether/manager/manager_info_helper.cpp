/*
 * Keeps a manager's connection strings as a slot list that runs parallel to its adapter list.
 * CreateArrayString builds a list with one filled slot. MergeArrayString lays the known slots of a
 * newer list over an older one, and GetConnectionString reads one slot back by adapter type. All
 * of them rely on SplitArray and JoinArray, a plain split and join at the separator with no
 * escaping. AddConnectionString and MergeManagerInfo write the merged list into the info they are
 * given. When manager logging is on, the builders and merges log their inputs and result.
 */
#include "tether/manager/manager_info_helper.h"

#include <mutex>

#include "tether/consts.h"
#include "tether/manager/tethering_log.h"
#include "tether/platform/format.h"

namespace tether {
namespace {

// Checked before each Format call, so a log message is only built when manager logging is on.
bool LoggingManager() { return TTetheringLog::IsLoggingItem(TTetheringLogItem::Manager); }

}  // namespace

std::vector<std::string> TTetheringManagerInfoHelper::SplitArray(std::string_view AText,
                                                                 char ASep) {
  std::vector<std::string> parts;
  // An empty text gives no parts, while a lone separator gives two empty parts.
  if (AText.empty()) return parts;
  std::size_t start = 0;
  // Each separator found closes one part, and the text after the last separator becomes the final
  // part. For example, "Network|Bluetooth" gives ["Network", "Bluetooth"] and "a|" gives ["a",
  // ""].
  for (std::size_t pos = AText.find(ASep); pos != std::string_view::npos;
       pos = AText.find(ASep, start)) {
    parts.emplace_back(AText.substr(start, pos - start));
    start = pos + 1;
  }
  parts.emplace_back(AText.substr(start));
  return parts;
}

std::string TTetheringManagerInfoHelper::JoinArray(const std::vector<std::string>& AParts,
                                                   char ASep) {
  std::string result;
  for (std::size_t i = 0; i < AParts.size(); ++i) {
    if (i > 0) result += ASep;
    result += AParts[i];
  }
  return result;
}

std::vector<std::string> TTetheringManagerInfoHelper::CreateBlankArray(int ACount) {
  // A zero or negative count gives an empty list.
  return std::vector<std::string>(ACount > 0 ? static_cast<std::size_t>(ACount) : 0,
                                  std::string(EmptyToken));
}

int TTetheringManagerInfoHelper::AdapterIndex(const std::vector<std::string>& AAdapters,
                                              std::string_view AType) {
  for (std::size_t i = 0; i < AAdapters.size(); ++i) {
    if (AAdapters[i] == AType) return static_cast<int>(i);
  }
  return -1;
}

std::string TTetheringManagerInfoHelper::CreateArrayString(std::string_view AValue,
                                                           std::string_view AAdapters,
                                                           std::string_view AType) {
  const std::vector<std::string> adapters = SplitArray(AAdapters);
  // Example: adapters "Network|Bluetooth", type "Bluetooth" and value "x" give the slots
  // ["EMPTYTOKEN", "x"], joined as "EMPTYTOKEN|x".
  std::vector<std::string> slots = CreateBlankArray(static_cast<int>(adapters.size()));
  const int index = AdapterIndex(adapters, AType);
  if (index >= 0) slots[static_cast<std::size_t>(index)] = AValue;
  std::string result = JoinArray(slots);
  if (LoggingManager()) {
    TTetheringLog::Log(Format(LogCreateArrayString, {AValue, AAdapters, AType, result}));
  }
  return result;
}

std::string TTetheringManagerInfoHelper::MergeArrayString(std::string_view AOld,
                                                          std::string_view ANew) {
  std::string result(EmptyToken);
  std::vector<std::string> olds = SplitArray(AOld);
  const std::vector<std::string> news = SplitArray(ANew);
  // Example: old "a|EMPTYTOKEN" and new "EMPTYTOKEN|b" give "a|b". An old text with no slots never
  // matches a non-empty new one.
  if (olds.size() == news.size()) {
    for (std::size_t i = 0; i < news.size(); ++i) {
      if (news[i] != EmptyToken) olds[i] = news[i];
    }
    result = JoinArray(olds);
  }
  if (LoggingManager()) TTetheringLog::Log(Format(LogMergeArrayString, {AOld, ANew, result}));
  return result;
}

int TTetheringManagerInfoHelper::FindManagerIndex(const TTetheringManagerInfoList& AList,
                                                  std::string_view AManagerIdentifier) {
  // The lock is held across the whole scan, so the count and the elements stay consistent. Callers
  // that already hold the list's recursive lock may call this.
  std::scoped_lock lock(AList);
  for (std::size_t i = 0; i < AList.Count(); ++i) {
    if (AList[i].ManagerIdentifier == AManagerIdentifier) return static_cast<int>(i);
  }
  return -1;
}

void TTetheringManagerInfoHelper::AddConnectionString(TTetheringManagerInfo& AInfo,
                                                      std::string_view AConnection,
                                                      std::string_view AAdapterType) {
  // The new connection is only kept when AInfo.ConnectionString already holds one slot per adapter
  // in ManagerAdapters; otherwise the merge yields the bare token.
  const std::string added = CreateArrayString(AConnection, AInfo.ManagerAdapters, AAdapterType);
  AInfo.ConnectionString = MergeArrayString(AInfo.ConnectionString, added);
}

TTetheringManagerInfo TTetheringManagerInfoHelper::MergeManagerInfo(
    TTetheringManagerInfo& AInfo, const TTetheringManagerInfo& AOther) {
  if (LoggingManager()) {
    TTetheringLog::Log(Format(LogMergeManagerInfo, {AInfo.ManagerAdapters, AOther.ManagerAdapters}));
  }
  // Only ConnectionString changes. AOther's adapter list is not consulted, and the copy is taken
  // after the merge.
  AInfo.ConnectionString = MergeArrayString(AInfo.ConnectionString, AOther.ConnectionString);
  TTetheringManagerInfo result = AInfo;
  if (LoggingManager()) {
    TTetheringLog::Log(Format(LogMergeManagerInfoResult, {AInfo.ManagerAdapters,
                                                          AOther.ManagerAdapters,
                                                          result.ManagerAdapters}));
  }
  return result;
}

std::string TTetheringManagerInfoHelper::GetConnectionString(const TTetheringManagerInfo& AInfo,
                                                             std::string_view AAdapterType) {
  const std::vector<std::string> slots = SplitArray(AInfo.ConnectionString);
  const int index = AdapterIndex(SplitArray(AInfo.ManagerAdapters), AAdapterType);
  // No slot to read (type unknown, or a list shorter than the adapters): the
  // system's stand-in for a missing value.
  if (index < 0 || static_cast<std::size_t>(index) >= slots.size()) return std::string(EmptyToken);
  return slots[static_cast<std::size_t>(index)];
}

}  // namespace tether
