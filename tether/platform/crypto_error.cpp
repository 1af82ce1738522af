/*
 * Turns a failed libcrypto call into an ECryptoError naming the operation and the first queued
 * libcrypto reason.
 */
#include "tether/platform/crypto_error.h"

#include <openssl/err.h>

#include <array>
#include <string>

namespace tether {

namespace {

std::string TakeOpenSslReason() {
  const unsigned long code = ERR_get_error();
  // Emptying the queue keeps leftover errors from being reported by a later failure.
  ERR_clear_error();
  if (code == 0) return "no reason given";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace

void RaiseCryptoError(std::string_view operation) {
  throw ECryptoError(std::string(operation) + " failed: " + TakeOpenSslReason());
}

}  // namespace tether
