#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tether::detail {

// Whether the log item Comm is on; ask before building a line.
bool LoggingComm();
// Writes one line under the log item Comm.
void LogComm(std::string_view APattern, std::initializer_list<std::string_view> AArgs);

// Bytes as a log line shows them: the text they spell (bytes that are no
// UTF-8 shown as "?"), with the secrets of pairing commands masked.
std::string CommLogText(const std::vector<uint8_t>& AData);

}  // namespace tether::detail
