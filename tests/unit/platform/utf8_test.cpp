/*
 * Tests strict UTF-8 handling against one table of byte sequences. IsValidUtf8 must agree with
 * each case's verdict. BytesToUtf8 must return valid bytes unchanged as text, or throw
 * EEncodingError with a message naming the offset of the bad sequence. Utf8ToBytes must keep every
 * byte.
 */
#include "tether/platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tether {
namespace {

// npos can never be a real offset, so it serves as the mark for a valid case.
constexpr std::size_t kValid = std::string::npos;

struct TUtf8Case {
  const char* Label;
  std::vector<uint8_t> Bytes;
  std::size_t BadOffset;  // kValid when the bytes are UTF-8
};

// The offset is where the offending sequence starts, not where the fault shows. Truncated and
// interrupted sequences report their lead byte, as "interrupted 4 bytes at last byte" reports 0.
const std::vector<TUtf8Case> kCases = {
    {"empty", {}, kValid},
    {"ASCII with NUL", {'a', 0x00, 0x7F}, kValid},
    {"2 bytes U+0080", {0xC2, 0x80}, kValid},
    {"2 bytes U+07FF", {0xDF, 0xBF}, kValid},
    {"3 bytes U+0800", {0xE0, 0xA0, 0x80}, kValid},
    {"3 bytes U+D7FF", {0xED, 0x9F, 0xBF}, kValid},
    {"3 bytes U+E000", {0xEE, 0x80, 0x80}, kValid},
    {"3 bytes U+FFFF", {0xEF, 0xBF, 0xBF}, kValid},
    {"4 bytes U+10000", {0xF0, 0x90, 0x80, 0x80}, kValid},
    {"4 bytes U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, kValid},
    {"mixed", {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z'}, kValid},
    {"overlong 2 bytes C0", {0xC0, 0x80}, 0},
    {"overlong 2 bytes C1", {'a', 0xC1, 0xBF}, 1},
    {"overlong 3 bytes", {0xE0, 0x9F, 0xBF}, 0},
    {"overlong 4 bytes", {0xF0, 0x8F, 0xBF, 0xBF}, 0},
    {"surrogate D800", {0xED, 0xA0, 0x80}, 0},
    {"surrogate DFFF", {'a', 'b', 0xED, 0xBF, 0xBF}, 2},
    {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 0},
    {"lead F5", {0xF5, 0x80, 0x80, 0x80}, 0},
    {"lead FF", {0xFF}, 0},
    {"stray continuation", {'a', 0x80}, 1},
    {"truncated 2 bytes", {'a', 0xC3}, 1},
    {"truncated 3 bytes", {0xE2, 0x82}, 0},
    {"truncated 4 bytes", {0xF0, 0x9F, 0x98}, 0},
    {"interrupted 3 bytes", {0xE2, 'a', 0x82}, 0},
    {"interrupted 4 bytes at last byte", {0xF0, 0x9F, 0x98, 'a'}, 0},
    {"bad after valid", {0xC3, 0xA9, 0xC3, 0x28}, 2},
};

std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Utf8, IsValidUtf8FollowsTheStrictRules) {
  for (const TUtf8Case& c : kCases) {
    EXPECT_EQ(IsValidUtf8(AsText(c.Bytes)), c.BadOffset == kValid) << c.Label;
  }
}

TEST(Utf8, BytesToUtf8ReturnsTextOrNamesTheBadOffset) {
  for (const TUtf8Case& c : kCases) {
    if (c.BadOffset == kValid) {
      EXPECT_EQ(BytesToUtf8(c.Bytes), AsText(c.Bytes)) << c.Label;
      continue;
    }
    try {
      BytesToUtf8(c.Bytes);
      ADD_FAILURE() << c.Label << ": no exception";
    } catch (const EEncodingError& error) {
      // Only the phrase "offset N" must appear somewhere in the message.
      const std::string expected = "offset " + std::to_string(c.BadOffset);
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
          << c.Label << ": " << error.what();
    }
  }
}

TEST(Utf8, Utf8ToBytesKeepsEveryByte) {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::vector<uint8_t> bytes = Utf8ToBytes(text);
  EXPECT_EQ(bytes.size(), text.size());
  // Bytes taken from valid text decode back to the same text.
  EXPECT_EQ(BytesToUtf8(bytes), text);
}

}  // namespace
}  // namespace tether
