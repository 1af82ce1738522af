#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tether/consts.h"
#include "tether/manager/manager_info.h"

namespace tether {

// Operations on the per-adapter connection list of a manager info. All work
// on values and take no lock, except FindManagerIndex, which holds the list's
// lock while it scans. Thread-safe.
class TTetheringManagerInfoHelper {
 public:
  // The plain split and join of adapter and slot lists: no escaping; an empty
  // text gives no parts; empty parts, also a last one, are kept.
  static std::vector<std::string> SplitArray(std::string_view AText, char ASep = ManagerCommandSeparator);
  static std::string JoinArray(const std::vector<std::string>& AParts, char ASep = ManagerCommandSeparator);

  static std::vector<std::string> CreateBlankArray(int ACount);
  // Index of the first exact match, -1 if none.
  static int AdapterIndex(const std::vector<std::string>& AAdapters, std::string_view AType);
  // A slot list for AAdapters holding AValue in the slot of AType. An AType
  // that is not in the list leaves every slot "EMPTYTOKEN".
  static std::string CreateArrayString(std::string_view AValue, std::string_view AAdapters,
                                       std::string_view AType);
  // Known slots of ANew replace those of AOld; lists of different slot
  // counts merge to the bare "EMPTYTOKEN".
  static std::string MergeArrayString(std::string_view AOld, std::string_view ANew);
  static int FindManagerIndex(const TTetheringManagerInfoList& AList,
                              std::string_view AManagerIdentifier);

  // Puts AConnection into the slot of AAdapterType.
  static void AddConnectionString(TTetheringManagerInfo& AInfo, std::string_view AConnection,
                                  std::string_view AAdapterType);
  // Merges AOther's slots into AInfo's; returns a copy of the changed AInfo.
  static TTetheringManagerInfo MergeManagerInfo(TTetheringManagerInfo& AInfo,
                                                const TTetheringManagerInfo& AOther);
  // The slot of AAdapterType; "EMPTYTOKEN" when the type or its slot is missing.
  static std::string GetConnectionString(const TTetheringManagerInfo& AInfo,
                                         std::string_view AAdapterType);
};

}  // namespace tether
