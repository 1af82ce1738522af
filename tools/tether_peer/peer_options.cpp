/*
 * Turns user settings into checked values. ReadPassword takes the first line of a file, or else
 * the environment variable. CheckAdapters splits an adapter list and checks each part against the
 * registered types. Bad input raises EPeerError with ExitBadSetting.
 */
#include "tools/tether_peer/peer_options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace tether::peer {
namespace {

// Gives "A, B" for the registered types, or "none" when there are none, for the unknown-type
// message.
std::string JoinTypes(const std::vector<std::string>& ATypes) {
  std::string text;
  for (const std::string& type : ATypes) text += (text.empty() ? "" : ", ") + type;
  return text.empty() ? std::string("none") : text;
}

// A password file is a short text; a long first line is more likely the wrong file.
constexpr std::size_t kLongestPassword = 4096;

// Reads errno when it throws, so a caller that closes first must restore errno, as ReadPassword
// does.
[[noreturn]] void ThrowUnreadable(const std::string& AFile) {
  throw EPeerError("cannot read the password file " + AFile + ": " + std::strerror(errno), ExitBadSetting);
}

}  // namespace

std::string ReadPassword(const std::string& AFile) {
  if (AFile.empty()) {
    const char* value = std::getenv(PasswordVariable);
    return value != nullptr ? std::string(value) : std::string();
  }
  const int fd = open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowUnreadable(AFile);
  std::string line;
  std::array<char, 256> buffer{};
  // Reads 256-byte pieces until a line feed, the end of the file or an over-long line; the rest of
  // the file is never read.
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      ThrowUnreadable(AFile);
    }
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    const std::size_t end = piece.find('\n');
    line.append(piece.substr(0, end));
    // At the end of the file got is 0, so the piece is empty and nothing is appended.
    if (got == 0 || end != std::string_view::npos || line.size() > kLongestPassword) break;
  }
  close(fd);
  if (line.size() > kLongestPassword) {
    throw EPeerError("the first line of the password file " + AFile + " is too long", ExitBadSetting);
  }
  // Strips the carriage return of a CRLF line end, so "secret\r\n" gives "secret".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::vector<std::string> CheckAdapters(const std::string& AAllowedAdapters,
                                       const std::vector<std::string>& ARegisteredTypes) {
  const std::string text = AAllowedAdapters.empty() ? std::string("Network") : AAllowedAdapters;
  std::vector<std::string> types;
  std::string current;
  // The loop runs to i == size so the last part is checked too: "Network;Network_V4" gives two
  // types, while "Network|" raises for the empty last part. Duplicates are kept.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '|' && text[i] != ';') {
      current += text[i];
      continue;
    }
    if (current.empty()) throw EPeerError("empty adapter type in \"" + text + "\"", ExitBadSetting);
    if (std::find(ARegisteredTypes.begin(), ARegisteredTypes.end(), current) == ARegisteredTypes.end()) {
      throw EPeerError("unknown adapter type \"" + current + "\" (known: " + JoinTypes(ARegisteredTypes) + ")",
                       ExitBadSetting);
    }
    types.push_back(current);
    current.clear();
  }
  return types;
}

}  // namespace tether::peer
