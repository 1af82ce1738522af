// Seeded random inputs against the wire parsers: whatever a peer sends, they
// neither crash nor read out of bounds (the sanitizer builds watch for that),
// and texts this side writes read back unchanged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tether/manager/manager_command.h"
#include "tether/manager/profile_info.h"
#include "tether/platform/convert.h"

namespace tether {
namespace {

constexpr int kRounds = 5000;

// Dense in the characters that the formats give a meaning to.
std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  std::uniform_int_distribution<std::size_t> length(0, max_length);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

constexpr std::string_view kHostile = "|~\\$;,#=0123456789-aZ \n";
constexpr std::string_view kNoBackslash = "|~$;,#=09aZ \n";

// Without backslashes nothing is escaped, so a command text is its plain
// split at "|": a "|" at the very start does not split, and a final empty
// field is dropped.
std::vector<std::string> PlainFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t pos = 1; pos < text.size(); ++pos) {
    if (text[pos] != '|') continue;
    fields.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  if (start < text.size()) fields.emplace_back(text.substr(start));
  return fields;
}

// Whatever a peer sends is parsed without a crash or a read out of bounds (the
// sanitizer builds watch); a text without escapes decodes to its plain fields.
void DecodeAnything(const std::string& text) {
  TTetheringManagerCommand command;
  command.DecodeCommand(text);  // noexcept: a throw would end the test binary
  TTetheringProfileInfo info;
  try {
    info.FromString(text);
  } catch (const EConvertError&) {
    // A non-numeric version field is reported, as the format says.
  }
}

TEST(WireFuzz, ArbitraryTextsDecodeSafelyAndPlainOnesToTheirFields) {
  std::mt19937 random(20261215);
  for (int round = 0; round < kRounds; ++round) {
    DecodeAnything(RandomText(random, kHostile, 64));

    // Most texts get a numeric third field, so that many decode as valid.
    std::string text = RandomText(random, kNoBackslash, 12) + "|" + RandomText(random, kNoBackslash, 8);
    if (random() % 4 != 0) text += "|" + std::to_string(random() % 100);
    text += RandomText(random, kNoBackslash, 24);
    const std::vector<std::string> fields = PlainFields(text);
    int32_t version = 0;
    const bool valid = fields.size() >= 3 && TryStrToInt(fields[2], version);

    TTetheringManagerCommand command;
    command.DecodeCommand(text);
    ASSERT_EQ(command.ValidCommand, valid) << text;
    if (!valid) continue;
    EXPECT_EQ(command.CommandText, fields[0]) << text;
    EXPECT_EQ(command.ConnectionString, fields[1]) << text;
    EXPECT_EQ(command.Version, version) << text;
    EXPECT_EQ(command.Params, std::vector<std::string>(fields.begin() + 3, fields.end())) << text;
  }
}

TEST(WireFuzz, CommandsWithoutBackslashesSurviveTheWire) {
  std::mt19937 random(42);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> params;
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) params.push_back(RandomText(random, kNoBackslash, 12));
    // An empty last field cannot travel: the split drops it.
    if (!params.empty() && params.back().empty()) params.back() = "x";
    const auto sent = TTetheringManagerCommand::Create("TetheringNotification", "10.0.0.1$2020",
                                                       static_cast<int32_t>(random() % 3), params);

    const std::vector<std::string> texts = TTetheringManagerCommand::Split(sent.ToString(), '~');
    ASSERT_EQ(texts.size(), 1u) << sent.ToString();
    TTetheringManagerCommand received;
    received.DecodeCommand(texts[0]);
    ASSERT_TRUE(received.ValidCommand) << sent.ToString();
    EXPECT_EQ(received.CommandText, sent.CommandText);
    EXPECT_EQ(received.ConnectionString, sent.ConnectionString);
    EXPECT_EQ(received.Version, sent.Version);
    EXPECT_EQ(received.Params, sent.Params) << sent.ToString();
  }
}

}  // namespace
}  // namespace tether
