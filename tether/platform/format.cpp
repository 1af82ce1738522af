/*
 * Expands a message pattern in one left-to-right pass, taking the arguments in order.
 */
#include "tether/platform/format.h"

namespace tether {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string result;
  result.reserve(pattern.size() + 16 * args.size());
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A lone percent at the very end is copied as text.
    if (c != '%' || i + 1 == pattern.size()) {
      result += c;
      continue;
    }
    const char conversion = pattern[i + 1];
    if (conversion == 's' || conversion == 'd') {
      // Both characters are consumed even when no argument is left, so the conversion vanishes.
      if (next != args.end()) result += *next++;
      ++i;
    } else if (conversion == '%') {
      result += '%';
      ++i;
    } else {
      // Any other pair keeps the percent, so "5%x" stays "5%x".
      result += c;
    }
  }
  return result;
}

}  // namespace tether
