#pragma once

#include <cstdint>

namespace tether {

// What a log line is about. The values are fixed: each is a bit of the one
// byte that holds the switched-on items.
enum class TTetheringLogItem : uint8_t {
  Manager = 0,
  Adapter = 1,
  Protocol = 2,
  Comm = 3,
  CommThread = 4,
  Profile = 5,
};

}  // namespace tether
