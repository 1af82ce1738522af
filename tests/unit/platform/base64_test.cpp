#include "tether/platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tether/platform/convert.h"

namespace tether {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> CountingBytes(std::size_t count) {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

TEST(Base64, EncodesAndDecodesKnownVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(Bytes(plain)), encoded) << plain;
    EXPECT_EQ(Base64Decode(encoded), Bytes(plain)) << encoded;
  }
}

TEST(Base64, WrapsAt76ColumnsWithCrLfAndNoFinalBreak) {
  const std::vector<uint8_t> data = CountingBytes(100);
  const std::string text = Base64Encode(data);
  ASSERT_EQ(text.size(), 76u + 2u + 60u);
  EXPECT_EQ(text.find('\r'), 76u);
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(text.find('\n', 78), std::string::npos);
  EXPECT_EQ(Base64Decode(text), data);

  // 57 bytes fill exactly one line: nothing follows it.
  EXPECT_EQ(Base64Encode(CountingBytes(57)).size(), 76u);
}

TEST(Base64, LargeDataRoundTripsWithEveryLineFull) {
  // Spans several of the slices that libcrypto is fed, to show no seams.
  const std::vector<uint8_t> data = CountingBytes(57 * 1024 * 3 + 5);
  const std::string text = Base64Encode(data);
  std::size_t line_start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", line_start)) {
    ASSERT_EQ(end - line_start, 76u) << "line at " << line_start;
    line_start = end + 2;
  }
  EXPECT_EQ(text.size() - line_start, 8u);  // 5 bytes make the last line
  EXPECT_EQ(Base64Decode(text), data);
}

TEST(Base64, DecodeSkipsCrAndLfAnywhere) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), Bytes("foobar"));
  EXPECT_EQ(Base64Decode("\nZm\r9vY\n\nmE=\r\n"), Bytes("fooba"));
  EXPECT_EQ(Base64Decode("\r\n"), Bytes(""));
}

TEST(Base64, InvalidTextRaisesConvertError) {
  const std::vector<std::string> invalid = {
      "Zm9",        // not whole groups
      "Zm9vY",      // not whole groups
      "Zm 9v",      // blank inside
      " Zm9v",      // leading blank
      "Zm9v ",      // trailing blank
      "Zm9v\t",     // tab is not a line break
      "Zm=v",       // padding inside a group
      "Zg==Zm9v",   // padding before the end
      "Z===",       // three padding characters
      "====",       // padding only
      "Zm9-",       // URL alphabet
      "Zm9\xC3\xA9",  // non-ASCII
      std::string("Zm\0v", 4),
  };
  for (const std::string& text : invalid) {
    EXPECT_THROW(Base64Decode(text), EConvertError) << '"' << text << '"';
  }
}

TEST(Base64, ErrorNamesTheOffendingOffset) {
  try {
    Base64Decode("Zm9v\r\nYm*y");
    FAIL() << "no exception";
  } catch (const EConvertError& error) {
    EXPECT_NE(std::string(error.what()).find("offset 8"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tether
