#pragma once

#include <cstdint>
#include <string>

#include "tether/platform/locked_list.h"

namespace tether {

class TTetheringAdapter;

// What this manager knows of a remote manager. A plain value.
struct TTetheringManagerInfo {
  std::string ManagerIdentifier;  // the key by which every list finds a manager
  std::string ManagerName;
  std::string ManagerText;
  // One slot per entry of ManagerAdapters, joined with "|": the connection
  // string through that adapter type, or "EMPTYTOKEN".
  std::string ConnectionString;
  std::string ManagerAdapters;  // the remote's adapter types, joined with "|"
  int32_t Version = 0;
  TTetheringAdapter* Adapter = nullptr;  // local adapter that found it; not owned

  bool operator==(const TTetheringManagerInfo&) const = default;
};

// Carries its own recursive lock; scans and changes hold it (see TLockedList).
using TTetheringManagerInfoList = TLockedList<TTetheringManagerInfo>;

}  // namespace tether
