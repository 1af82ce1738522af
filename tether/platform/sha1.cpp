/*
 * Computes SHA-1 with libcrypto's one-shot digest and renders it as lower-case hex; the equality
 * check uses libcrypto's constant-time compare.
 */
#include "tether/platform/sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "tether/platform/crypto_error.h"

namespace tether {

namespace {

std::string LowerHex(const unsigned char* bytes, unsigned int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (unsigned int i = 0; i < count; ++i) {
    // High nibble first: byte 0x3A becomes "3a".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string Sha1HexOf(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // EVP_Digest returns 1 on success and stores the digest length, 20 bytes for SHA-1.
  if (EVP_Digest(data, size, digest, &digest_size, EVP_sha1(), nullptr) != 1) {
    RaiseCryptoError("SHA-1 digest");
  }
  return LowerHex(digest, digest_size);
}

}  // namespace

std::string Sha1Hex(std::string_view data) { return Sha1HexOf(data.data(), data.size()); }

std::string Sha1Hex(const std::vector<uint8_t>& data) {
  return Sha1HexOf(data.data(), data.size());
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Only the length decides this early exit, never the content.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tether
