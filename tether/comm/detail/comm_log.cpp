/*
 * Builds log text for comm traffic. Bytes become a string; if it is not valid UTF-8, every byte at
 * or above 0x80 turns into "?". Each terminator-ended command is then masked on its own.
 */
#include "tether/comm/detail/comm_log.h"

#include "tether/consts.h"
#include "tether/manager/secret_mask.h"
#include "tether/manager/tethering_log.h"
#include "tether/platform/format.h"
#include "tether/platform/utf8.h"

namespace tether::detail {
namespace {

std::string Printable(const std::vector<uint8_t>& AData) {
  std::string text(AData.begin(), AData.end());
  if (IsValidUtf8(text)) return text;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return text;
}

}  // namespace

bool LoggingComm() { return TTetheringLog::IsLoggingItem(TTetheringLogItem::Comm); }

void LogComm(std::string_view APattern, std::initializer_list<std::string_view> AArgs) {
  TTetheringLog::Log(Format(APattern, AArgs));
}

std::string CommLogText(const std::vector<uint8_t>& AData) {
  // A block may carry several manager commands, each ended by "~".
  const std::string text = Printable(AData);
  std::string masked;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(ManagerCommandTerminator, start);
    // The end includes the terminator, so each piece given to the mask is one whole command; a
    // trailing piece without one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    masked += MaskCommandSecrets(std::string_view(text).substr(start, end - start));
    start = end;
  }
  return masked;
}

}  // namespace tether::detail
