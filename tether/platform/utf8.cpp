/*
 * Validates UTF-8 by walking the text one sequence at a time, classifying each lead byte and then
 * checking the bytes after it. BytesToUtf8 raises with the first bad offset. Utf8ToBytes copies
 * the bytes without any check.
 */
#include "tether/platform/utf8.h"

namespace tether {

namespace {

constexpr std::size_t kValid = std::string_view::npos;

struct TLeadByte {
  std::size_t Length;  // 0: cannot start a sequence
  uint8_t SecondMin;   // the second byte's range excludes overlongs,
  uint8_t SecondMax;   // surrogates and code points above U+10FFFF
};

// Continuation bytes 80 to BF, C0, C1 and F5 to FF get length 0. E.g. ED A0 80 fails, because A0
// lies above ED's limit of 9F.
TLeadByte ClassifyLead(uint8_t lead) {
  if (lead <= 0x7F) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

uint8_t ByteAt(std::string_view text, std::size_t offset) {
  return static_cast<uint8_t>(text[offset]);
}

// The length of the well-formed sequence at `offset`, or 0 if there is none.
std::size_t SequenceLength(std::string_view text, std::size_t offset) {
  const TLeadByte lead = ClassifyLead(ByteAt(text, offset));
  // Length 1 (ASCII) needs no further check, and 0 already means failure.
  if (lead.Length <= 1) return lead.Length;
  if (offset + lead.Length > text.size()) return 0;  // truncated at the end
  const uint8_t second = ByteAt(text, offset + 1);
  if (second < lead.SecondMin || second > lead.SecondMax) return 0;
  // Later bytes only need the 10xxxxxx continuation form. E.g. E2 82 AC passes: 82 lies within
  // 80..BF and AC & C0 is 80, giving 3.
  for (std::size_t i = 2; i < lead.Length; ++i) {
    if ((ByteAt(text, offset + i) & 0xC0) != 0x80) return 0;
  }
  return lead.Length;
}

std::size_t FirstInvalidOffset(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t length = SequenceLength(text, offset);
    if (length == 0) return offset;
    offset += length;
  }
  return kValid;
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return FirstInvalidOffset(text) == kValid; }

std::string BytesToUtf8(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  const std::size_t bad = FirstInvalidOffset(text);
  if (bad != kValid) {
    throw EEncodingError("Invalid UTF-8 byte sequence at offset " + std::to_string(bad));
  }
  return text;
}

std::vector<uint8_t> Utf8ToBytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace tether
