// Some cases swap libcrypto's random method (an older API, still the only
// way to stand in for the generator) to script failures and exact bytes.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "tether/platform/crypto_random.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tether/platform/crypto_error.h"

namespace tether {
namespace {

TEST(Guid, HasBracedUpperCaseVersion4Shape) {
  const std::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  for (int i = 0; i < 100; ++i) {
    const std::string guid = NewGuidString();
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(std::regex_match(guid, shape)) << guid;
  }
}

TEST(Guid, IsUniqueOverThousands) {
  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) EXPECT_TRUE(seen.insert(NewGuidString()).second);
}

TEST(RandomString, UsesOnlyAndEveryCharacterOfTheAlphabet) {
  const std::string text = RandomString(4000, "wxyz");
  ASSERT_EQ(text.size(), 4000u);
  EXPECT_EQ(text.find_first_not_of("wxyz"), std::string::npos);
  // Each character misses 4000 draws with chance (3/4)^4000: never.
  for (const char c : std::string("wxyz")) EXPECT_NE(text.find(c), std::string::npos) << c;
}

TEST(RandomString, DefaultAlphabetIsLettersAndDigits) {
  const std::string text = RandomString(2000);
  EXPECT_EQ(text.size(), 2000u);
  for (const char c : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

TEST(RandomString, RejectsEmptyOrOversizedAlphabet) {
  EXPECT_THROW(RandomString(10, ""), std::invalid_argument);
  EXPECT_THROW(RandomString(10, std::string(257, 'a')), std::invalid_argument);
  EXPECT_EQ(RandomString(0, "ab"), "");
}

TEST(RandomBytes, GivesTheCountAskedAndVaries) {
  EXPECT_TRUE(RandomBytes(0).empty());
  const std::vector<uint8_t> first = RandomBytes(32);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, RandomBytes(32));
}

#ifndef OPENSSL_NO_DEPRECATED_3_0

// Replaces the generator for one test: it either fails or hands out the byte
// values 0, 1, ..., 255, 0, ... in turn.
class ScriptedRandom : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = RAND_get_rand_method();
    Failing = false;
    NextByte = 0;
    ASSERT_EQ(RAND_set_rand_method(&kScripted), 1);
  }
  void TearDown() override { RAND_set_rand_method(FSaved); }

  static inline bool Failing = false;
  static inline uint8_t NextByte = 0;

 private:
  static int Bytes(unsigned char* buffer, int count) {
    if (Failing) return 0;
    for (int i = 0; i < count; ++i) buffer[i] = NextByte++;
    return 1;
  }
  static int Status() { return Failing ? 0 : 1; }

  static constexpr RAND_METHOD kScripted{nullptr, &Bytes, nullptr, nullptr, &Bytes, &Status};
  const RAND_METHOD* FSaved = nullptr;
};

TEST_F(ScriptedRandom, GeneratorFailureRaisesInsteadOfWeakOutput) {
  Failing = true;
  EXPECT_THROW(RandomBytes(16), ECryptoError);
  EXPECT_THROW(NewGuidString(), ECryptoError);
  try {
    RandomString(10);
    FAIL() << "no exception";
  } catch (const ECryptoError& error) {
    EXPECT_NE(std::string(error.what()).find("RAND_bytes"), std::string::npos) << error.what();
  }
}

TEST_F(ScriptedRandom, EveryByteValueInTurnGivesEachCharacterEqually) {
  // 256 is not a multiple of 3. Dropping the byte 255 leaves 85 draws of each
  // character per cycle of byte values; a plain "byte % 3" over the same
  // 510 bytes would come out 171, 170, 169.
  std::map<char, int> counts;
  for (const char c : RandomString(510, "abc")) ++counts[c];
  EXPECT_EQ(counts, (std::map<char, int>{{'a', 170}, {'b', 170}, {'c', 170}}));
}

TEST_F(ScriptedRandom, GuidCarriesVersionAndVariantOverRandomBits) {
  NextByte = 0xF0;  // bytes F0..FF: every version and variant bit starts set
  EXPECT_EQ(NewGuidString(), "{F0F1F2F3-F4F5-46F7-B8F9-FAFBFCFDFEFF}");
}

#endif  // OPENSSL_NO_DEPRECATED_3_0

}  // namespace
}  // namespace tether
