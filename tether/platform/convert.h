#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tether {

// Raised by the strict conversions below when a text is not what they expect.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole text as a signed 32-bit decimal (optional sign, digits only).
// Anything else, an empty text or a value out of range raises EConvertError
// "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

// Like StrToInt, but reports failure through the result instead of throwing.
bool TryStrToInt(std::string_view text, int32_t& value);

}  // namespace tether
