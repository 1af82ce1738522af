#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tether {

// Letters and digits: the alphabet of random strings unless a caller needs another.
inline constexpr std::string_view kAlphaNumericAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Every function here draws from the cryptographic generator of libcrypto and
// raises ECryptoError (tether/platform/crypto_error.h) when it cannot. All are
// thread-safe.

std::vector<uint8_t> RandomBytes(std::size_t count);

// A new random (version 4) GUID as 38 characters: braces, upper-case hex
// digits, groups of 8-4-4-4-12, e.g. "{1B4E28BA-2FA1-41D2-883F-0016D3CCA427}".
std::string NewGuidString();

// `length` characters, each one of `alphabet` with equal chance.
// REQUIRES: 1 <= alphabet.size() <= 256, else std::invalid_argument.
std::string RandomString(std::size_t length, std::string_view alphabet = kAlphaNumericAlphabet);

}  // namespace tether
