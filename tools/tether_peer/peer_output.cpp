/*
 * Formats and writes the tool's line output. EscapeField makes each field free of separators and
 * UnescapeField reverses it for readers. TPeerOutput builds each line whole before taking its
 * lock, so lines from different threads never interleave. Complain writes messages for people to
 * standard error.
 */
#include "tools/tether_peer/peer_output.h"

#include <cstdio>
#include <string>

namespace tether::peer {

// Each character maps on its own, so "a b" becomes "a\sb"; the reserve assumes few characters need
// escaping.
std::string EscapeField(std::string_view AText) {
  if (AText.empty()) return "\\-";
  std::string field;
  field.reserve(AText.size());
  for (const char c : AText) {
    switch (c) {
      case '\\': field += "\\\\"; break;
      case ' ': field += "\\s"; break;
      case '\t': field += "\\t"; break;
      case '\n': field += "\\n"; break;
      case '\r': field += "\\r"; break;
      default: field += c;
    }
  }
  return field;
}

std::optional<std::string> UnescapeField(std::string_view AField) {
  // Checked before the loop, since "-" is not a valid escape inside a field.
  if (AField == "\\-") return std::string();
  // Gives nothing for an empty field, a raw separator, a trailing lone backslash or an unknown
  // escape.
  if (AField.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < AField.size(); ++i) {
    const char c = AField[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i == AField.size()) return std::nullopt;
    switch (AField[i]) {
      case '\\': text += '\\'; break;
      case 's': text += ' '; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      default: return std::nullopt;
    }
  }
  return text;
}

// An empty list gives an empty text, which EscapeField then writes as "\-".
std::string AllowedConnectionsField(const TTetheringProfileInfo& AProfile) {
  std::string text;
  for (const TTetheringAllowedConnection& c : AProfile.AllowedConnections) {
    text += c.ProtocolType + "," + c.AdapterType + "," + c.Connection + ";";
  }
  return text;
}

TPeerOutput& TPeerOutput::Instance() {
  static TPeerOutput output;
  return output;
}

// The line is built without the lock; only fwrite and fflush are locked.
void TPeerOutput::Line(std::string_view AKeyword, std::initializer_list<std::string_view> AFields) {
  std::string line(AKeyword);
  for (const std::string_view field : AFields) {
    line += ' ';
    line += EscapeField(field);
  }
  line += '\n';
  std::scoped_lock lock(FLock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void TPeerOutput::Manager(std::string_view AKeyword, const TTetheringManagerInfo& AInfo) {
  const std::string version = std::to_string(AInfo.Version);
  Line(AKeyword, {AInfo.ManagerIdentifier, AInfo.ManagerName, AInfo.ManagerText, AInfo.ConnectionString,
                  AInfo.ManagerAdapters, version});
}

void TPeerOutput::Profile(const TTetheringProfileInfo& AProfile) {
  const std::string version = std::to_string(AProfile.ProfileVersion);
  Line("profile", {AProfile.ManagerIdentifier, AProfile.ProfileIdentifier, AProfile.ProfileText,
                   AProfile.ProfileGroup, AProfile.ProfileType, version, AllowedConnectionsField(AProfile)});
}

void Complain(std::string_view AText) {
  // %.*s with the size, since a string_view need not end in a null character.
  std::fprintf(stderr, "tether-peer: %.*s\n", static_cast<int>(AText.size()), AText.data());
  std::fflush(stderr);
}

}  // namespace tether::peer
