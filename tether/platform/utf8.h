#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tether {

// Raised when bytes that should be UTF-8 are not; the message gives the
// offset of the first bad byte.
class EEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing
// above U+10FFFF, no truncated or stray continuation bytes.
bool IsValidUtf8(std::string_view text);

// The text that `bytes` spell, after checking them as IsValidUtf8 does;
// raises EEncodingError when they are not UTF-8.
std::string BytesToUtf8(const std::vector<uint8_t>& bytes);

// The UTF-8 bytes of `text`. Texts inside the library are UTF-8 already,
// so this only changes the container.
std::vector<uint8_t> Utf8ToBytes(std::string_view text);

}  // namespace tether
