/*
 * Tests the wire text of a tethering command. The word, version and parameters are joined with
 * "$", parameters are joined with "#", and a backslash goes before any separator inside a value;
 * the text is then sent as UTF-8 bytes. Decoding splits on unescaped separators, parses the
 * version as an integer and keeps parameters only when there are exactly three parts. The command
 * type and Data stay local.
 */
#include "tether/manager/tethering_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tether/platform/convert.h"
#include "tether/platform/utf8.h"

namespace tether {
namespace {

using TParams = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// Presetting Version shows whether Decode overwrites it.
TTetheringCommand Read(const std::string& AText, int32_t APriorVersion = 0) {
  TTetheringCommand command;
  command.Version = APriorVersion;
  command.Decode(Bytes(AText));
  return command;
}

struct WireCase {
  std::string word;
  int32_t version;
  TParams params;
  std::string wire;
};

// Texts a peer sends and expects, byte for byte, and that read back unchanged.
TEST(TetheringCommand, WireTextAndReadBack) {
  // Each "#" or "$" inside a word or parameter goes out with a backslash in front.
  const WireCase cases[] = {
      {"RES_OKCON", 1, {}, "RES_OKCON$1$"},
      {"CON_PROFIL", 1, {"M", "P"}, "CON_PROFIL$1$M#P"},
      {"SND_STRING", 1, {"a#b$c"}, R"(SND_STRING$1$a\#b\$c)"},
      {"W$D", -7, {"x"}, R"(W\$D$-7$x)"},
      {"SND_STRING", 2, {"Příliš žluťoučký"}, "SND_STRING$2$Příliš žluťoučký"},
  };
  for (const WireCase& c : cases) {
    const TTetheringCommand sent(c.word, c.version, c.params);
    EXPECT_EQ(sent.ToString(), c.wire);
    EXPECT_EQ(sent.ToBytes(), Utf8ToBytes(c.wire)) << c.wire;

    const TTetheringCommand received(sent.ToBytes());
    EXPECT_EQ(received.Command, c.word) << c.wire;
    EXPECT_EQ(received.Version, c.version) << c.wire;
    EXPECT_EQ(received.Parameters, c.params) << c.wire;
  }
}

struct ReadCase {
  std::string wire;
  std::string word;
  int32_t version;  // the record starts at 42
  TParams params;
};

TEST(TetheringCommand, ReadingFollowsThePartCount) {
  const ReadCase cases[] = {
      {"", "", 42, {}},
      // No version part leaves the version as it was.
      {"RES_OKCON", "RES_OKCON", 42, {}},
      {"RES_OKCON$3", "RES_OKCON", 3, {}},
      // Only exactly three parts carry parameters.
      {"A$2$p$q", "A", 2, {}},
      {"A$2$p#q#", "A", 2, {"p", "q"}},
      // A separator in the first position never splits.
      {"A$2$#p", "A", 2, {"#p"}},
      {"$A$2$p", "$A", 2, {"p"}},
      // Backslashes are not escaped: one that ends a value glues it to the next.
      {R"(W\$1$)", "W$1", 42, {}},
  };
  // "A$2$p$q" has four parts, so its parameters stay empty. "A$2$p#q#" has three, and its trailing
  // "#" adds no empty parameter.
  for (const ReadCase& c : cases) {
    const TTetheringCommand command = Read(c.wire, 42);
    EXPECT_EQ(command.Command, c.word) << c.wire;
    EXPECT_EQ(command.Version, c.version) << c.wire;
    EXPECT_EQ(command.Parameters, c.params) << c.wire;
  }
}

TEST(TetheringCommand, ParameterEndingInABackslashJoinsTheNextOne) {
  const TTetheringCommand sent("SND_STRING", 1, {"dir\\", "name"});
  // The backslash ending "dir\" is written raw, so the "#" after it reads back as escaped, and the
  // two parameters merge into "dir#name".
  EXPECT_EQ(sent.ToString(), R"(SND_STRING$1$dir\#name)");
  EXPECT_EQ(TTetheringCommand(sent.ToBytes()).Parameters, TParams{"dir#name"});
}

TEST(TetheringCommand, ReadingReplacesParametersClearsDataAndKeepsType) {
  TObject data;
  TTetheringCommand command(TTetheringCommandType::SendStream, "OLD", 5, {"x", "y"}, &data);
  // Decode replaces Command, Version and Parameters and resets Data to null. CommandType is not in
  // the text and stays SendStream.
  command.Decode(Bytes("NEW$6"));
  EXPECT_EQ(command.CommandType, TTetheringCommandType::SendStream);
  EXPECT_EQ(command.Command, "NEW");
  EXPECT_EQ(command.Version, 6);
  EXPECT_TRUE(command.Parameters.empty());
  EXPECT_EQ(command.Data, nullptr);
}

TEST(TetheringCommand, UnreadableBlocksRaise) {
  // A word, an empty version, a leading space and a value too large for int32 all throw
  // EConvertError.
  for (const std::string wire : {"RES_OKCON$one$", "RES_OKCON$$x", "A$ 1$", "A$99999999999$"}) {
    EXPECT_THROW(Read(wire), EConvertError) << wire;
  }
  // The block ends in an incomplete UTF-8 sequence, so it fails as an encoding error rather than
  // as a parse error.
  EXPECT_THROW(TTetheringCommand(std::vector<uint8_t>{'A', '$', '1', '$', 0xC3}), EEncodingError);
}

TEST(TetheringCommand, LocalFieldsNeverTravel) {
  TObject data;
  const TTetheringCommand plain("CMD", 1, {"p"});
  const TTetheringCommand typed(TTetheringCommandType::CloseConnection, "CMD", 1, {"p"}, &data);
  EXPECT_EQ(typed.ToString(), plain.ToString());
  // An empty parameter list still ends with the "$" after the version.
  EXPECT_EQ(TTetheringCommand("CMD", 1).ToString(), "CMD$1$");
}

}  // namespace
}  // namespace tether
