/*
 * Anything other than IPv6 gets the IPv4 name.
 */
#include "tether/platform/ip_version.h"

#include "tether/consts.h"

namespace tether {

std::string_view IPVersionName(TIPVersion AVersion) {
  return AVersion == TIPVersion::IP_IPv6 ? IPVersionNameV6 : IPVersionNameV4;
}

}  // namespace tether
