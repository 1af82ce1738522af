#pragma once

#include <stdexcept>

namespace tether {

// A failure of the socket layer: refused or timed-out connections, names
// that cannot be resolved, failed sends, and every other socket failure.
class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A server could not bind its port (usually: the port is taken).
class ECouldNotBind : public ESocketError {
 public:
  using ESocketError::ESocketError;
};

// A multicast group that is no multicast address of the socket's IP version.
// Not a socket failure: callers that skip unreachable hosts do not skip it.
class EInvalidMulticastAddress : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace tether
