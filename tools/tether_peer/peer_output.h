#pragma once

#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tether/manager/manager_info.h"
#include "tether/manager/profile_info.h"

namespace tether::peer {

// One field of an output line: a backslash becomes "\\", a space "\s", a tab
// "\t", a line feed "\n", a carriage return "\r", so that a field never holds
// a separator; an empty text becomes "\-", so that no field disappears.
std::string EscapeField(std::string_view AText);
// The inverse; nothing for a text that EscapeField cannot have made.
std::optional<std::string> UnescapeField(std::string_view AField);

// The allowed connections of a profile as they travel: "protocol,adapter,connection;" each.
std::string AllowedConnectionsField(const TTetheringProfileInfo& AProfile);

// Writes event lines to standard output: a keyword, then escaped fields, one
// space between them, flushed after each line so that a reader sees every
// event as it happens. Thread-safe; one instance per process.
class TPeerOutput {
 public:
  static TPeerOutput& Instance();

  void Line(std::string_view AKeyword, std::initializer_list<std::string_view> AFields);
  // "<keyword> identifier name text connections adapters version".
  void Manager(std::string_view AKeyword, const TTetheringManagerInfo& AInfo);
  // "profile manager-id profile-id text group type version allowed-connections".
  void Profile(const TTetheringProfileInfo& AProfile);

 private:
  TPeerOutput() = default;
  std::mutex FLock;  // keeps lines whole when threads write at once
};

// A message for people on standard error: "tether-peer: " and the text.
void Complain(std::string_view AText);

}  // namespace tether::peer
