/*
 * Converts a profile record to and from its wire text. The text has seven fields joined by the
 * escaping join at "|". Its last field holds the allowed connections as ";"-ended entries of three
 * ","-separated fields, written and read without escaping.
 */
#include "tether/manager/profile_info.h"

#include <string>
#include <utility>

#include "tether/consts.h"
#include "tether/manager/manager_command.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/platform/convert.h"

namespace tether {
namespace {

// The field count that FromString requires.
constexpr std::size_t kFieldCount = 7;

// Every entry, the last included, ends with ";"; nothing is escaped.
std::string AllowedConnectionsText(const std::vector<TTetheringAllowedConnection>& AConnections) {
  std::string text;
  for (const TTetheringAllowedConnection& c : AConnections) {
    // The round trip holds only when no value contains "," or ";".
    text.append(c.ProtocolType).append(1, AllowedConnectionFieldSeparator);
    text.append(c.AdapterType).append(1, AllowedConnectionFieldSeparator);
    text.append(c.Connection).append(1, ListSeparator);
  }
  return text;
}

// One entry per ";"-piece, also the empty one after the final ";"; a piece
// without exactly three ","-fields gives a blank entry.
std::vector<TTetheringAllowedConnection> ParseAllowedConnections(std::string_view AText) {
  std::vector<TTetheringAllowedConnection> connections;
  for (const std::string& piece : TTetheringManagerInfoHelper::SplitArray(AText, ListSeparator)) {
    std::vector<std::string> fields =
        TTetheringManagerInfoHelper::SplitArray(piece, AllowedConnectionFieldSeparator);
    // The entry is appended before the check. So a text written with two entries reads back as
    // three: two full entries and a blank last one.
    TTetheringAllowedConnection& entry = connections.emplace_back();
    if (fields.size() != 3) continue;
    entry.ProtocolType = std::move(fields[0]);
    entry.AdapterType = std::move(fields[1]);
    entry.Connection = std::move(fields[2]);
  }
  return connections;
}

}  // namespace

std::string TTetheringProfileInfo::ToString() const {
  return TTetheringManagerCommand::Join(
      ManagerCommandSeparator,
      {ManagerIdentifier, ProfileIdentifier, ProfileText, ProfileGroup, ProfileType,
       std::to_string(ProfileVersion), AllowedConnectionsText(AllowedConnections)});
}

void TTetheringProfileInfo::FromString(std::string_view AText) {
  *this = TTetheringProfileInfo();
  std::vector<std::string> fields = TTetheringManagerCommand::Split(AText, ManagerCommandSeparator);
  if (fields.size() != kFieldCount) return;
  ManagerIdentifier = std::move(fields[0]);
  ProfileIdentifier = std::move(fields[1]);
  ProfileText = std::move(fields[2]);
  ProfileGroup = std::move(fields[3]);
  ProfileType = std::move(fields[4]);
  // StrToInt raises on a non-numeric version, after five fields have already been set.
  ProfileVersion = StrToInt(fields[5]);
  AllowedConnections = ParseAllowedConnections(fields[6]);
}

}  // namespace tether
