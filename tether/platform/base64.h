#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tether {

// Base64 text of `data` in lines of 76 characters separated by CR LF; the
// last line has no line break. Empty data gives an empty text. Thread-safe.
std::string Base64Encode(std::span<const uint8_t> data);

// The bytes that `text` encodes. CR and LF are skipped wherever they stand;
// anything else outside the Base64 alphabet, misplaced "=" padding or a length
// that is not a whole number of 4-character groups raises EConvertError
// (tether/platform/convert.h). Thread-safe.
std::vector<uint8_t> Base64Decode(std::string_view text);

}  // namespace tether
