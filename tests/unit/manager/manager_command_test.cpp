/*
 * Checks the text form of TTetheringManagerCommand. Split and Join cut and glue fields at a
 * separator, with a backslash escaping the separator. A command is written by Create and ToString
 * as command|connection|version|params, each field escaped for both "|" and "~", and ended by "~".
 * Receive repeats what the receiving side does: split at the terminator, then pass the first piece
 * to DecodeCommand. DecodeCommand needs at least three fields and a plain 32-bit decimal version
 * before it marks the command valid.
 */
#include "tether/manager/manager_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tether/consts.h"

namespace tether {
namespace {

using Strings = std::vector<std::string>;
using Cmd = TTetheringManagerCommand;

// The receiving side: split at "~", then decode the first piece.
Cmd Receive(const std::string& wire) {
  // An empty wire splits into no pieces, so the decoder gets an empty string and stays invalid.
  const Strings pieces = Cmd::Split(wire, ManagerCommandTerminator);
  Cmd command;
  command.DecodeCommand(pieces.empty() ? std::string() : pieces.front());
  return command;
}

// --- Escaping join and split -------------------------------------------------

struct SplitCase {
  std::string text;
  Strings parts;
};

// Taken together, the cases give Split's rules: an empty last part is dropped, and a separator at
// position 0 stays as text. So "|||" gives "|", then "" (the third separator ends the empty part),
// and nothing after it.
TEST(ManagerCommandSplit, Table) {
  const SplitCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a|b", {"a", "b"}},
      {"a|b|", {"a", "b"}},           // no empty last part
      {"a||b", {"a", "", "b"}},       // adjacent split points
      {"|a|b", {"|a", "b"}},          // a leading separator stays in part 1
      {"|", {"|"}},
      {"||", {"|"}},
      {"|||", {"|", ""}},
      {"a\\|b|c", {"a|b", "c"}},      // escaped separator, unescaped
      {"a\\\\|b", {"a\\|b"}},         // the backslash itself is never escaped
      {"\\", {"\\"}},
      {"a\\~b|c", {"a\\~b", "c"}},    // other escapes are left alone
  };
  // In "a\\\\|b" the second backslash escapes the bar, leaving a\, then "|" and b as one field.
  for (const SplitCase& c : cases) EXPECT_EQ(Cmd::Split(c.text, '|'), c.parts) << c.text;
}

// Join escapes the separator inside fields but leaves backslashes as they are. So {"", ""} becomes
// "|", and {"a\\", "b"} becomes text that Split reads back as one field.
TEST(ManagerCommandJoin, Table) {
  const SplitCase cases[] = {
      {"", {}},
      {"", {""}},
      {"a", {"a"}},
      {"a|b", {"a", "b"}},
      {"|", {"", ""}},
      {"a\\|b|c", {"a|b", "c"}},
      {"a\\|b", {"a\\", "b"}},  // a field ending in a backslash is written as is
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Cmd::Join('|', c.parts), c.text) << c.text;
}

TEST(ManagerCommandSplit, FieldEndingInBackslashSwallowsNextSeparator) {
  // Join writes a\|b|c, and Split reads the "\|" as an escaped bar, so three fields come back as
  // two.
  EXPECT_EQ(Cmd::Split(Cmd::Join('|', {"a\\", "b", "c"}), '|'), (Strings{"a|b", "c"}));
}

TEST(ManagerCommandSplit, OtherSeparators) {
  EXPECT_EQ(Cmd::Split("a#b\\#c#", '#'), (Strings{"a", "b#c"}));
  EXPECT_EQ(Cmd::Split("Light*0*", '*'), (Strings{"Light", "0"}));
  EXPECT_EQ(Cmd::Join('*', {"Light", "0", ""}), "Light*0*");
  EXPECT_EQ(Cmd::Split("x~y\\~z~", '~'), (Strings{"x", "y~z"}));
}

// Each character in the second argument is escaped or unescaped; a backslash that precedes no
// listed separator is left alone.
TEST(ManagerCommandEscape, EachSeparatorInOrder) {
  EXPECT_EQ(Cmd::EscapeSeparator("a|b~c", "|~"), "a\\|b\\~c");
  EXPECT_EQ(Cmd::UnEscapeSeparator("a\\|b\\~c", "|~"), "a|b~c");
  EXPECT_EQ(Cmd::EscapeSeparator("a\\b", "|"), "a\\b");
  EXPECT_EQ(Cmd::UnEscapeSeparator("a\\\\|b", "|"), "a\\|b");
  EXPECT_EQ(Cmd::EscapeSeparator("", "|"), "");
}

// --- The vocabulary on the wire ----------------------------------------------

struct WireCase {
  std::string_view command;
  std::string connection;
  int32_t version;
  Strings params;
  std::string wire;
};

// Each case is a full round trip: Create and ToString must give exactly the wire text, and Receive
// must give back every field. A "|" inside a parameter, as in Network_V4|Network, goes out as "\|"
// and comes back whole.
TEST(ManagerCommandWire, EveryCommandOfTheVocabulary) {
  const std::string a = "192.168.1.10$2020";
  const std::string b = "192.168.1.20$2021";
  const WireCase cases[] = {
      // A whole discovery, pairing and profile-list exchange, line by line.
      {CmdDiscoverManagers, a, 1, {"2020"}, "TetheringDiscoverManagers|192.168.1.10$2020|1|2020~"},
      {CmdServerDiscovered, b, 1, {"IDB", "NameB", "TextB", "Network"},
       "TetheringServerDiscovered|192.168.1.20$2021|1|IDB|NameB|TextB|Network~"},
      {CmdRequestPair, a, 1, {"IDA", "NameA", "TextA", b, "Network"},
       "TetheringRequestPair|192.168.1.10$2020|1|IDA|NameA|TextA|192.168.1.20$2021|Network~"},
      {CmdRequestPassword, b, 1, {"IDB", "R"}, "TetheringRequestPassword|192.168.1.20$2021|1|IDB|R~"},
      {CmdPassword, a, 1, {"H", "IDA", "NameA", "TextA"},
       "TetheringPassword|192.168.1.10$2020|1|H|IDA|NameA|TextA~"},
      {CmdPairAccepted, b, 1, {"IDB", "NameB", "TextB", "R2"},
       "TetheringPairAccepted|192.168.1.20$2021|1|IDB|NameB|TextB|R2~"},
      {CmdDiscoverProfiles, a, 1, {}, "TetheringDiscoverProfiles|192.168.1.10$2020|1~"},
      {CmdDiscoverProfiles, "192.168.1.20$2020", 1, {},
       "TetheringDiscoverProfiles|192.168.1.20$2020|1~"},
      // The rest of the vocabulary.
      {CmdDiscoverManagers, "EMPTYTOKEN$2020", 1, {"2020", "G1;G2", "EMPTYTOKEN"},
       "TetheringDiscoverManagers|EMPTYTOKEN$2020|1|2020|G1;G2|EMPTYTOKEN~"},
      {CmdServerDiscovered, b, 0, {"IDB", "NameB", "TextB"},
       "TetheringServerDiscovered|192.168.1.20$2021|0|IDB|NameB|TextB~"},
      {CmdServerDiscovered, b, 1, {"IDB", "NameB", "TextB", "Network_V4|Network"},
       "TetheringServerDiscovered|192.168.1.20$2021|1|IDB|NameB|TextB|Network_V4\\|Network~"},
      {CmdRequestPair, a, 0, {"IDA", "NameA", "TextA", b},
       "TetheringRequestPair|192.168.1.10$2020|0|IDA|NameA|TextA|192.168.1.20$2021~"},
      {CmdPairingToken, b, 1, {"IDB", "R"}, "TetheringPairingToken|192.168.1.20$2021|1|IDB|R~"},
      {CmdGeneratedToken, a, 1, {"IDA", "NameA", "TextA", "T"},
       "TetheringGeneratedToken|192.168.1.10$2020|1|IDA|NameA|TextA|T~"},
      {CmdPairAccepted, b, 1, {"IDB", "NameB", "TextB", "EMPTYTOKEN"},
       "TetheringPairAccepted|192.168.1.20$2021|1|IDB|NameB|TextB|EMPTYTOKEN~"},
      {CmdPairDenied, b, 1, {"IDB"}, "TetheringPairDenied|192.168.1.20$2021|1|IDB~"},
      {CmdBeginProfiles, b, 1, {"TetheringEndProfiles"},
       "TetheringBeginProfiles|192.168.1.20$2021|1|TetheringEndProfiles~"},
      {CmdNotification, a, 1, {"{P}", "NOT_UPDPRO", "{Q}"},
       "TetheringNotification|192.168.1.10$2020|1|{P}|NOT_UPDPRO|{Q}~"},
      {CmdRequestUnPair, a, 1, {"IDA", "NameA", "TextA"},
       "TetheringRequestUnPair|192.168.1.10$2020|1|IDA|NameA|TextA~"},
      {CmdNewManager, "EMPTYTOKEN$2020", 1, {"IDA", "NameA", "TextA", "2020"},
       "TetheringNewManager|EMPTYTOKEN$2020|1|IDA|NameA|TextA|2020~"},
      {CmdShutdown, a, 1, {"IDA"}, "TetheringShutdown|192.168.1.10$2020|1|IDA~"},
  };
  for (const WireCase& c : cases) {
    const Cmd sent = Cmd::Create(std::string(c.command), c.connection, c.version, c.params);
    EXPECT_EQ(sent.ToString(), c.wire);
    const Cmd received = Receive(c.wire);
    EXPECT_TRUE(received.ValidCommand) << c.wire;
    EXPECT_EQ(received.CommandText, c.command);
    EXPECT_EQ(received.ConnectionString, c.connection);
    EXPECT_EQ(received.Version, c.version);
    EXPECT_EQ(received.Params, c.params) << c.wire;
  }
}

// Only DecodeCommand sets ValidCommand and the numeric Command; Create fills the text fields and
// the parameters.
TEST(ManagerCommandWire, CreateLeavesValidCommandAndCommandUntouched) {
  const Cmd command = Cmd::Create("X", "Y", 7, {"p"});
  EXPECT_FALSE(command.ValidCommand);
  EXPECT_EQ(command.Command, 0);
  EXPECT_EQ(command.GetNumParams(), 1);
}

TEST(ManagerCommandWire, EmptyParameterListIsThreeFields) {
  const Cmd command = Cmd::Create(std::string(CmdDiscoverProfiles), "h$1", 1, {});
  // Splitting at "~" and then at "|" counts the fields: command, connection and version, with no
  // empty fourth field.
  EXPECT_EQ(Cmd::Split(Cmd::Split(command.ToString(), '~').front(), '|').size(), 3u);
  const Cmd received = Receive(command.ToString());
  EXPECT_TRUE(received.ValidCommand);
  EXPECT_EQ(received.GetNumParams(), 0);
}

TEST(ManagerCommandWire, BarAndTildeInsideParameterSurvive) {
  const Cmd sent = Cmd::Create("C", "h$1", 1, {"a|b~c", "~|", "x"});
  // Every parameter is escaped for both separators: "a|b~c" goes out as a\|b\~c. Split at "~"
  // unescapes only the tilde, and DecodeCommand's split at "|" unescapes the bar.
  EXPECT_EQ(sent.ToString(), "C|h$1|1|a\\|b\\~c|\\~\\||x~");
  EXPECT_EQ(Receive(sent.ToString()).Params, (Strings{"a|b~c", "~|", "x"}));
}

TEST(ManagerCommandWire, EscapedBarInsideParameterArrivesAsBar) {
  // The second unescape of DecodeCommand.
  EXPECT_EQ(Receive(Cmd::Create("C", "h$1", 1, {"x\\|y"}).ToString()).Params, (Strings{"x|y"}));
}

TEST(ManagerCommandWire, ParameterEndingInBackslashMergesWithTheNext) {
  // Escaping leaves the trailing backslash in place, so the wire holds a\|b|c. The decoder reads
  // the "\|" as an escaped bar, giving "a|b" and "c".
  const Cmd received = Receive(Cmd::Create("C", "h$1", 1, {"a\\", "b", "c"}).ToString());
  EXPECT_EQ(received.GetNumParams(), 2);
  EXPECT_EQ(received.Params, (Strings{"a|b", "c"}));
}

TEST(ManagerCommandWire, SeveralCommandsInOneRead) {
  const std::string wire = Cmd::Create("A", "h$1", 1, {"~"}).ToString() +
                           Cmd::Create("B", "h$1", 1, {}).ToString();
  // The first command's "~" parameter goes out as "\~", so only the two real terminators cut. The
  // unescaped tilde is then left in piece one, and no empty third piece follows the final
  // terminator.
  const Strings pieces = Cmd::Split(wire, '~');
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "A|h$1|1|~");
  EXPECT_EQ(pieces[1], "B|h$1|1");
}

// --- DecodeCommand -----------------------------------------------------------

TEST(ManagerCommandDecode, TwoFieldsOrNonNumericVersionIsInvalid) {
  Cmd command;
  // Two fields fall short of the three needed, so the command is left as it was, with the text
  // still empty.
  command.DecodeCommand("TetheringShutdown|EMPTYTOKEN$2020");
  EXPECT_FALSE(command.ValidCommand);
  EXPECT_EQ(command.CommandText, "");  // nothing changes below three fields
  command.DecodeCommand("TetheringShutdown|EMPTYTOKEN$2020|x");
  EXPECT_FALSE(command.ValidCommand);
}

TEST(ManagerCommandDecode, FailedVersionKeepsEarlierFieldsAndOldParams) {
  Cmd command;
  command.DecodeCommand("A|B|5|p");
  // Decoding assigns fields in order and stops at a version that is not a number. The command text
  // and connection are overwritten, while the version 5 and the params from the previous decode
  // stay.
  command.DecodeCommand("C|D|x|q|r");
  EXPECT_FALSE(command.ValidCommand);
  EXPECT_EQ(command.CommandText, "C");
  EXPECT_EQ(command.ConnectionString, "D");
  EXPECT_EQ(command.Version, 5);
  EXPECT_EQ(command.Params, (Strings{"p"}));
}

struct HostileCase {
  std::string text;
  bool valid;
};

// The version must be a plain signed 32-bit decimal, so a leading space, a fraction, hex or a
// value just past either end makes the command invalid. A trailing empty field is dropped, so
// "A|B|1|" stays valid. The 64 KiB runs of bars or backslashes must fail without throwing.
TEST(ManagerCommandDecode, HostileInputNeverThrows) {
  const HostileCase cases[] = {
      {"", false},
      {"|", false},
      {"||", false},
      {"|||", false},
      {"||||", false},
      {"\\", false},
      {"\\\\\\", false},
      {"\\|\\|\\|", false},
      {"~", false},
      {"a|b|\\", false},
      {"a|b|1\\", false},
      {"A|B|", false},
      {"A|B||", false},
      {"A|B\\|1", false},
      {"A|B|x", false},
      {"A|B| 1", false},
      {"A|B|1.5", false},
      {"A|B|0x10", false},
      {"A|B|-", false},
      {"A|B|99999999999", false},
      {"A|B|2147483648", false},
      {"A|B|-2147483649", false},
      {"A|B|2147483647", true},
      {"A|B|-2147483648", true},
      {"A|B|1|", true},
      {"A|B|1||", true},
      {"|A|B|1", true},  // the leading separator stays in the command text
      {std::string("\xff\xfe|\0|1", 6), true},
      {std::string(1 << 16, '|'), false},
      {std::string(1 << 16, '\\'), false},
  };
  for (const HostileCase& c : cases) {
    Cmd command;
    EXPECT_NO_THROW(command.DecodeCommand(c.text));
    EXPECT_EQ(command.ValidCommand, c.valid) << c.text.substr(0, 40);
  }
}

TEST(ManagerCommandDecode, ManyParameters) {
  std::string text = "A|B|1";
  // 100000 parameters must all be kept; this checks that a long field list is split whole.
  for (int i = 0; i < 100000; ++i) text += "|x";
  Cmd command;
  command.DecodeCommand(text);
  EXPECT_TRUE(command.ValidCommand);
  EXPECT_EQ(command.GetNumParams(), 100000);
}

}  // namespace
}  // namespace tether
