#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tether {

// The SHA-1 digest of `data` as 40 lower-case hex digits. Raises ECryptoError
// (tether/platform/crypto_error.h) if libcrypto cannot make it. Thread-safe.
std::string Sha1Hex(std::string_view data);
std::string Sha1Hex(const std::vector<uint8_t>& data);

// Compares digests and tokens in a time that depends only on their length,
// so a peer cannot learn how many leading characters it guessed right.
// Texts of different lengths are unequal.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace tether
