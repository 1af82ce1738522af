#pragma once

#include <stdexcept>
#include <string_view>

namespace tether {

// Raised when libcrypto fails us (no random bytes, a digest that cannot be
// made). Callers never get weak or partial output instead.
class ECryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises ECryptoError naming the failed operation and the reason that
// libcrypto left in its error queue (which this empties).
[[noreturn]] void RaiseCryptoError(std::string_view operation);

}  // namespace tether
