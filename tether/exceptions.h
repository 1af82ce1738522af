#pragma once

#include <stdexcept>

namespace tether {

// A failure of the library, carrying one of the messages of consts.h.
class ETetheringException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed channel target or a failure of a channel.
class ETetheringCommException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends an operation silently: callers that expect it catch it and report nothing.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

}  // namespace tether
