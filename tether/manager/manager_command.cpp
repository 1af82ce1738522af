/*
 * Builds and parses the text form of a manager command. ToString joins the command text,
 * connection string, decimal version and parameters with ManagerCommandSeparator,
 * backslash-escaping the separator inside each value. It then escapes the terminator across the
 * whole text and appends one unescaped terminator. DecodeCommand splits on unescaped separators.
 * It needs three header fields, with an integer version, and unescapes the parameters once more.
 */
#include "tether/manager/manager_command.h"

#include <string>
#include <utility>

#include "tether/consts.h"
#include "tether/platform/convert.h"

namespace tether {
namespace {

constexpr char kBackslash = '\\';

// Replaces every occurrence of `from` by `to`, left to right, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  // Searching resumes past the replaced match, so a `to` containing `from` is never rescanned:
  // replacing "|" by "\|" in "a|b" gives "a\|b", not an endless growth.
  for (std::size_t pos = text.find(from); pos != std::string_view::npos;
       pos = text.find(from, start)) {
    result.append(text.substr(start, pos - start)).append(to);
    start = pos + from.size();
  }
  result.append(text.substr(start));
  return result;
}

// The parts after the three header fields, unescaped a second time as the
// format does: a "\|" left by the split becomes "|".
// REQUIRES: AParts holds the three header fields.
std::vector<std::string> UnEscapedParams(const std::vector<std::string>& AParts) {
  const std::string_view sep(&ManagerCommandSeparator, 1);
  std::vector<std::string> params;
  params.reserve(AParts.size() - 3);
  for (std::size_t i = 3; i < AParts.size(); ++i) {
    params.push_back(TTetheringManagerCommand::UnEscapeSeparator(AParts[i], sep));
  }
  return params;
}

}  // namespace

TTetheringManagerCommand TTetheringManagerCommand::Create(std::string ACommandText,
                                                          std::string AConnectionString,
                                                          int32_t AVersion,
                                                          std::vector<std::string> AParams) {
  TTetheringManagerCommand command;
  command.CommandText = std::move(ACommandText);
  command.ConnectionString = std::move(AConnectionString);
  command.Version = AVersion;
  command.Params = std::move(AParams);
  return command;
}

std::string TTetheringManagerCommand::ToString() const {
  // The version is written as decimal text so that TryStrToInt in DecodeCommand can read it back.
  std::vector<std::string> fields{CommandText, ConnectionString, std::to_string(Version)};
  fields.insert(fields.end(), Params.begin(), Params.end());
  const std::string text = Join(ManagerCommandSeparator, fields);
  // Escaping the terminator everywhere keeps one inside a value from ending the command early;
  // only the appended one is bare.
  return EscapeSeparator(text, std::string_view(&ManagerCommandTerminator, 1)) +
         ManagerCommandTerminator;
}

void TTetheringManagerCommand::DecodeCommand(std::string_view AText) noexcept {
  try {
    std::vector<std::string> parts = Split(AText, ManagerCommandSeparator);
    // Fewer than three parts, as empty text gives, marks the command invalid and leaves every
    // field as it was.
    ValidCommand = parts.size() >= 3;
    if (!ValidCommand) return;
    CommandText = std::move(parts[0]);
    ConnectionString = std::move(parts[1]);
    // A non-integer version still leaves CommandText and ConnectionString overwritten, but Params
    // is not replaced.
    ValidCommand = TryStrToInt(parts[2], Version);
    if (ValidCommand) Params = UnEscapedParams(parts);
  } catch (...) {
    // Only an allocation failure can get here; the command is unusable then.
    ValidCommand = false;
  }
}

int TTetheringManagerCommand::GetNumParams() const { return static_cast<int>(Params.size()); }

std::string TTetheringManagerCommand::Join(char ASep, const std::vector<std::string>& AValues) {
  std::string result;
  const std::string_view sep(&ASep, 1);
  for (std::size_t i = 0; i < AValues.size(); ++i) {
    if (i > 0) result += ASep;
    // With '|' as the separator, the values "a|b" and "c" join as "a\|b|c".
    result += EscapeSeparator(AValues[i], sep);
  }
  return result;
}

std::vector<std::string> TTetheringManagerCommand::Split(std::string_view AText, char ASep) {
  std::vector<std::string> parts;
  const std::string_view sep(&ASep, 1);
  std::size_t start = 0;
  // The search starts at index 1, so pos - 1 is always valid and a separator at index 0 never
  // splits. A separator right after a backslash counts as escaped and is skipped.
  for (std::size_t pos = AText.find(ASep, 1); pos != std::string_view::npos;
       pos = AText.find(ASep, pos + 1)) {
    if (AText[pos - 1] == kBackslash) continue;
    parts.push_back(UnEscapeSeparator(AText.substr(start, pos - start), sep));
    start = pos + 1;
  }
  // A trailing separator adds no empty part. With '|', "A|B|1|" gives A, B, 1, and "A\|B|C" gives
  // "A|B", C.
  if (start < AText.size()) parts.push_back(UnEscapeSeparator(AText.substr(start), sep));
  return parts;
}

std::string TTetheringManagerCommand::EscapeSeparator(std::string_view AText,
                                                      std::string_view ASeps) {
  std::string result(AText);
  for (const char c : ASeps) {
    const char escaped[] = {kBackslash, c};
    // Each character of ASeps gets its own pass, in the order given.
    result = ReplaceAll(result, std::string_view(&c, 1), std::string_view(escaped, 2));
  }
  return result;
}

std::string TTetheringManagerCommand::UnEscapeSeparator(std::string_view AText,
                                                        std::string_view ASeps) {
  std::string result(AText);
  for (const char c : ASeps) {
    const char escaped[] = {kBackslash, c};
    result = ReplaceAll(result, std::string_view(escaped, 2), std::string_view(&c, 1));
  }
  return result;
}

}  // namespace tether
