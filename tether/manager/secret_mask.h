#pragma once

#include <string>
#include <string_view>

namespace tether {

// Text shown in log lines in place of a secret.
inline constexpr std::string_view MaskedSecret = "***";

// A manager command text (with or without its final "~") as it may be logged:
// the password digest, token or token seed it carries is replaced by "***".
// Other texts come back unchanged.
std::string MaskCommandSecrets(std::string_view ACommandText);

}  // namespace tether
