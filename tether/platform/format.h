#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tether {

// Fills each "%s" or "%d" of a message pattern with the next argument, in
// order; "%%" is a literal percent. Missing arguments leave the rest empty, so
// a malformed pattern never reads past what it was given.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tether
