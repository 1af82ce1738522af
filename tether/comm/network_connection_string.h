#pragma once

#include <string>
#include <string_view>

#include "tether/consts.h"

namespace tether {

// How a network peer is named: host, "$", decimal port ("IP$Port").
inline std::string NetworkConnectionString(std::string_view AHost, int APort) {
  std::string text(AHost);
  text += ConnectionStringSeparator;
  text += std::to_string(APort);
  return text;
}

}  // namespace tether
