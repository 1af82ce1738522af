#include "tether/platform/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>

#include "tether/platform/convert.h"

namespace tether {

namespace {

constexpr std::size_t kLineChars = 76;
constexpr std::size_t kLineBytes = kLineChars / 4 * 3;
// Encoding and decoding go through libcrypto in slices this large, whole
// lines and whole groups, so the slices join without seams.
constexpr std::size_t kSliceLines = 1024;
constexpr std::size_t kSliceBytes = kSliceLines * kLineBytes;
constexpr std::size_t kSliceChars = kSliceLines * kLineChars;

void AppendLines(std::string& text, std::string_view encoded) {
  for (std::size_t start = 0; start < encoded.size(); start += kLineChars) {
    if (!text.empty()) text += "\r\n";
    text.append(encoded.substr(start, kLineChars));
  }
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(compact),
               [](char c) { return c != '\r' && c != '\n'; });
  return compact;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// EVP_DecodeBlock forgives stray blanks and "=" in the middle, so the text is
// held to the strict form before it gets there.
void CheckAlphabet(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsBase64Char(c) && c != '=' && c != '\r' && c != '\n') {
      throw EConvertError("Invalid Base64 character at offset " + std::to_string(i));
    }
  }
}

// Returns how many "=" pad the last group: none, one or two, and only there.
std::size_t CheckGroups(std::string_view compact) {
  if (compact.size() % 4 != 0) {
    throw EConvertError("Invalid Base64 text: its length is not a multiple of 4");
  }
  const std::size_t padding_start = std::min(compact.find('='), compact.size());
  if (padding_start + 2 < compact.size() ||
      compact.find_first_not_of('=', padding_start) != std::string_view::npos) {
    throw EConvertError("Invalid Base64 text: misplaced \"=\" padding");
  }
  return compact.size() - padding_start;
}

void AppendDecoded(std::vector<uint8_t>& bytes, std::string_view slice) {
  const std::size_t old_size = bytes.size();
  bytes.resize(old_size + slice.size() / 4 * 3);
  const int decoded = EVP_DecodeBlock(bytes.data() + old_size,
                                      reinterpret_cast<const unsigned char*>(slice.data()),
                                      static_cast<int>(slice.size()));
  if (decoded < 0) throw EConvertError("Invalid Base64 text");
  bytes.resize(old_size + static_cast<std::size_t>(decoded));
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> data) {
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4 * (kLineChars + 2) / kLineChars);
  std::vector<unsigned char> encoded(kSliceChars + 1);  // + the terminating NUL
  for (std::size_t start = 0; start < data.size(); start += kSliceBytes) {
    const std::size_t count = std::min(kSliceBytes, data.size() - start);
    const int length = EVP_EncodeBlock(encoded.data(), data.data() + start, static_cast<int>(count));
    AppendLines(text, {reinterpret_cast<const char*>(encoded.data()),
                       static_cast<std::size_t>(length)});
  }
  return text;
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  CheckAlphabet(text);
  const std::string compact = WithoutLineBreaks(text);
  const std::size_t padding = CheckGroups(compact);
  std::vector<uint8_t> bytes;
  bytes.reserve(compact.size() / 4 * 3);
  for (std::size_t start = 0; start < compact.size(); start += kSliceChars) {
    AppendDecoded(bytes, std::string_view(compact).substr(start, kSliceChars));
  }
  // EVP_DecodeBlock decodes "=" as zero bits; those bytes are not data.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

}  // namespace tether
