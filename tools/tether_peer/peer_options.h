#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tether::peer {

// A failure the program reports to its user and ends on; ExitCode is what
// the program returns.
class EPeerError : public std::runtime_error {
 public:
  EPeerError(const std::string& AMessage, int AExitCode) : std::runtime_error(AMessage), ExitCode(AExitCode) {}
  int ExitCode;
};

inline constexpr int ExitFailure = 1;
inline constexpr int ExitBadSetting = 2;
inline constexpr const char* PasswordVariable = "TETHER_PASSWORD";

// The password from the first line of AFile (without its line end) when a
// file is named, else from the environment variable TETHER_PASSWORD, else
// empty. Raises EPeerError (ExitBadSetting) when the file cannot be read.
std::string ReadPassword(const std::string& AFile);

// The adapter types of an AllowedAdapters text, split as the manager splits
// it (at "|" and ";"); an empty text is "Network". Raises EPeerError
// (ExitBadSetting) for an empty part or a type no module registered.
std::vector<std::string> CheckAdapters(const std::string& AAllowedAdapters,
                                       const std::vector<std::string>& ARegisteredTypes);

}  // namespace tether::peer
