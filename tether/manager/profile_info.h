#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tether/platform/locked_list.h"

namespace tether {

// One way to reach a profile: a protocol over an adapter at a connection.
struct TTetheringAllowedConnection {
  std::string ProtocolType;
  std::string AdapterType;
  std::string Connection;

  bool operator==(const TTetheringAllowedConnection&) const = default;
};

// A profile that a manager publishes, with its text form, the form in which
// profile lists travel. A plain value.
struct TTetheringProfileInfo {
  std::string ManagerIdentifier;
  std::string ProfileIdentifier;
  std::string ProfileText;
  std::string ProfileGroup;
  std::string ProfileType;
  int32_t ProfileVersion = 0;
  std::vector<TTetheringAllowedConnection> AllowedConnections;

  bool operator==(const TTetheringProfileInfo&) const = default;

  // Seven fields joined with the escaping join at "|".
  std::string ToString() const;
  // Resets the record, then reads a text of exactly seven fields; any other
  // count leaves it blank. A non-numeric version raises EConvertError, with
  // the first five fields already set.
  void FromString(std::string_view AText);
};

// Carries its own recursive lock; scans and changes hold it (see TLockedList).
using TTetheringProfileInfoList = TLockedList<TTetheringProfileInfo>;

}  // namespace tether
