/*
 * Masks the one secret a manager command carries before the text is logged. The command word
 * chooses which field holds the secret. The text is then split at unescaped separators, and only
 * that field is replaced.
 */
#include "tether/manager/secret_mask.h"

#include <optional>
#include <vector>

#include "tether/consts.h"

namespace tether {
namespace {

// Field holding the secret, counted from 0 over the whole text: command word,
// connection, version, then the parameters.
std::optional<std::size_t> SecretField(std::string_view ACommand) {
  // Fields 0 to 2 are command word, connection and version, so the first parameter is field 3. A
  // password command masks field 3, and a generated-token command masks field 6.
  constexpr std::size_t FirstParam = 3;
  if (ACommand == CmdRequestPassword || ACommand == CmdPairingToken) return FirstParam + 1;
  if (ACommand == CmdPassword) return FirstParam;
  if (ACommand == CmdGeneratedToken || ACommand == CmdPairAccepted) return FirstParam + 3;
  return std::nullopt;
}

// Start offsets of the fields; an escaped separator does not split.
std::vector<std::size_t> FieldStarts(std::string_view AText) {
  // Field 0 always starts at offset 0. A text with unescaped separators at offsets 1 and 3 yields
  // {0, 2, 4}.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < AText.size(); ++i) {
    // A separator preceded by a backslash is part of a field. The i == 0 test keeps the lookback
    // inside the text.
    if (AText[i] == ManagerCommandSeparator && (i == 0 || AText[i - 1] != '\\')) starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

std::string MaskCommandSecrets(std::string_view ACommandText) {
  const std::vector<std::size_t> starts = FieldStarts(ACommandText);
  // The command word runs up to the first separator, or over the whole text when there is none.
  const std::size_t wordEnd = starts.size() > 1 ? starts[1] - 1 : ACommandText.size();
  const std::optional<std::size_t> field = SecretField(ACommandText.substr(0, wordEnd));
  // Texts with no secret field, or too few fields to reach it, come back as they are.
  if (!field || *field >= starts.size()) return std::string(ACommandText);
  const std::size_t begin = starts[*field];
  std::size_t end = *field + 1 < starts.size() ? starts[*field + 1] - 1 : ACommandText.size();
  // Only for the last field, a trailing terminator is kept out of the masked span so it survives
  // in the result.
  if (end > begin && ACommandText[end - 1] == ManagerCommandTerminator && *field + 1 == starts.size()) --end;
  // The empty-token placeholder holds no secret and is left visible.
  if (ACommandText.substr(begin, end - begin) == EmptyToken) return std::string(ACommandText);
  // The result is the prefix, the mask, and the rest from end onward, which keeps the following
  // separator and fields intact.
  std::string masked(ACommandText.substr(0, begin));
  masked += MaskedSecret;
  masked += ACommandText.substr(end);
  return masked;
}

}  // namespace tether
