#pragma once

#include <cstdint>
#include <string_view>

namespace tether {

// The address family a socket object is made for; fixed for its life.
enum class TIPVersion : uint8_t { IP_IPv4 = 0, IP_IPv6 = 1 };

// "IP_IPv4" or "IP_IPv6", as log lines show it.
std::string_view IPVersionName(TIPVersion AVersion);

}  // namespace tether
