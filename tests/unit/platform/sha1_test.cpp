/*
 * Checks two things. The SHA-1 helper must give the same lowercase hex digest for a string and for
 * a byte vector, including empty input and an embedded NUL. ConstantTimeEquals must be true only
 * for equal length and identical bytes, with letter case mattering.
 */
#include "tether/platform/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tether {
namespace {

struct TDigestCase {
  std::string Data;
  std::string Hex;
};

TEST(Sha1, KnownDigestsInLowerCaseHex) {
  // The three-argument string constructor keeps the NUL byte, which a plain literal would treat as
  // the end.
  const std::vector<TDigestCase> cases = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
  };
  for (const TDigestCase& c : cases) {
    EXPECT_EQ(Sha1Hex(c.Data), c.Hex) << "data: " << c.Data;
    EXPECT_EQ(Sha1Hex(std::vector<uint8_t>(c.Data.begin(), c.Data.end())), c.Hex);
  }
}

TEST(ConstantTimeEquals, EqualOnlyForSameLengthAndContent) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("a9993e36", "a9993e36"));
  EXPECT_FALSE(ConstantTimeEquals("a9993e36", "a9993e37"));
  EXPECT_FALSE(ConstantTimeEquals("b9993e36", "a9993e36"));
  EXPECT_FALSE(ConstantTimeEquals("a9993e36", "a9993e3"));
  EXPECT_FALSE(ConstantTimeEquals("", "a"));
  EXPECT_FALSE(ConstantTimeEquals("a9993e36", "A9993E36"));
}

}  // namespace
}  // namespace tether
