#include "tether/platform/crypto_random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>

#include "tether/platform/crypto_error.h"

namespace tether {

namespace {

constexpr std::size_t kByteValues = 256;

void FillRandom(uint8_t* buffer, std::size_t count) {
  // RAND_bytes takes an int count, so large requests go in slices.
  while (count > 0) {
    const std::size_t slice = std::min<std::size_t>(count, INT_MAX);
    if (RAND_bytes(buffer, static_cast<int>(slice)) != 1) RaiseCryptoError("RAND_bytes");
    buffer += slice;
    count -= slice;
  }
}

std::string GuidText(const std::array<uint8_t, 16>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

}  // namespace

std::vector<uint8_t> RandomBytes(std::size_t count) {
  std::vector<uint8_t> bytes(count);
  FillRandom(bytes.data(), bytes.size());
  return bytes;
}

std::string NewGuidString() {
  std::array<uint8_t, 16> bytes{};
  FillRandom(bytes.data(), bytes.size());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidText(bytes);
}

std::string RandomString(std::size_t length, std::string_view alphabet) {
  if (alphabet.empty() || alphabet.size() > kByteValues) {
    throw std::invalid_argument("RandomString needs an alphabet of 1 to 256 characters");
  }
  // Bytes at or above the largest multiple of the alphabet size would favour
  // the first characters, so they are thrown away and drawn again.
  const std::size_t accepted_below = kByteValues - kByteValues % alphabet.size();
  std::string text;
  text.reserve(length);
  while (text.size() < length) {
    for (const uint8_t byte : RandomBytes(length - text.size())) {
      if (byte < accepted_below) text += alphabet[byte % alphabet.size()];
    }
  }
  return text;
}

}  // namespace tether
