// Seeded random inputs against the decoders of outside bytes: they either
// decode or raise their own error, and agree with their encoders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tether/platform/base64.h"
#include "tether/platform/convert.h"
#include "tether/platform/utf8.h"

namespace tether {
namespace {

// The number of random inputs in each test; the fixed seeds make every run see the same inputs.
constexpr int kRounds = 3000;

// Length is drawn from 0 to max_length inclusive, and each byte takes the low 8 bits of a draw.
std::vector<uint8_t> RandomBytes(std::mt19937& random, std::size_t max_length) {
  std::vector<uint8_t> bytes(random() % (max_length + 1));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(EncodingFuzz, Base64DecodesWhatItEncodesAndRejectsNoiseCleanly) {
  std::mt19937 random(7);
  constexpr std::string_view kAlphabet = "ABCXYZabcxyz0189+/=\r\n -_";
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<uint8_t> bytes = RandomBytes(random, 200);
    // The encoded output must decode back to exactly the same bytes.
    ASSERT_EQ(Base64Decode(Base64Encode(bytes)), bytes);

    std::string noise(random() % 40, 'A');
    for (char& c : noise) c = kAlphabet[random() % kAlphabet.size()];
    // Noise mixes valid characters, padding, line breaks, blanks and URL-alphabet characters; any
    // result is accepted, but an exception other than EConvertError fails the test.
    try {
      Base64Decode(noise);
    } catch (const EConvertError&) {
    }
  }
}

TEST(EncodingFuzz, Utf8ConversionAgreesWithValidation) {
  std::mt19937 random(11);
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<uint8_t> bytes = RandomBytes(random, 16);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool converted = true;
    try {
      EXPECT_EQ(Utf8ToBytes(BytesToUtf8(bytes)), bytes);
    } catch (const EEncodingError&) {
      converted = false;
    }
    // Conversion must throw exactly when validation rejects the bytes, and a successful conversion
    // must round-trip.
    EXPECT_EQ(converted, IsValidUtf8(view));
  }
}

}  // namespace
}  // namespace tether
