/*
 * Parses whole texts as signed 32-bit decimals; StrToInt wraps TryStrToInt and turns its failure
 * into EConvertError.
 */
#include "tether/platform/convert.h"

#include <charconv>

#include "tether/platform/format.h"

namespace tether {

bool TryStrToInt(std::string_view text, int32_t& value) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // After one leading plus is dropped, a text with nothing left ("+") or a second plus ("++5")
  // fails here.
  if (digits.empty() || digits.front() == '+') return false;
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Trailing characters ("12a") leave end short and fail, as does an out-of-range value
  // ("2147483648"); value is untouched on any failure.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  value = parsed;
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) {
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  }
  return value;
}

}  // namespace tether
