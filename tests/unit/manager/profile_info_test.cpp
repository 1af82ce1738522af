/*
 * Tests the text form of TTetheringProfileInfo: six "|"-separated header fields followed by a list
 * of "protocol,adapter,connection" triples, each ending in ";". A "|" inside a field is escaped
 * with a backslash. ToString and FromString are not exact inverses: reading a text back adds one
 * blank connection, and some texts that ToString writes read back as a blank record. The last
 * tests send a profile list inside a BeginProfiles manager command and show how the command's
 * decoding affects escaped fields.
 */
#include "tether/manager/profile_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tether/consts.h"
#include "tether/manager/manager_command.h"
#include "tether/platform/convert.h"

namespace tether {
namespace {

// Two connections are enough to show the ";" terminator after each triple.
TTetheringProfileInfo Pc() {
  TTetheringProfileInfo info;
  info.ManagerIdentifier = "{M}";
  info.ProfileIdentifier = "{P}";
  info.ProfileText = "PC";
  info.ProfileGroup = "G";
  info.ProfileType = "APPLICATION";
  info.ProfileVersion = 1;
  info.AllowedConnections = {{"TCP", "Network_V4", "192.168.1.20$2041"},
                             {"TCP", "Network", "192.168.1.20$2041"}};
  return info;
}

TTetheringProfileInfo Parsed(std::string_view text) {
  TTetheringProfileInfo info = Pc();  // FromString starts from a blank record
  info.FromString(text);
  return info;
}

TEST(ProfileInfo, TextForm) {
  EXPECT_EQ(Pc().ToString(),
            "{M}|{P}|PC|G|APPLICATION|1|"
            "TCP,Network_V4,192.168.1.20$2041;TCP,Network,192.168.1.20$2041;");
}

TEST(ProfileInfo, ReadBackHasOneBlankConnectionMore) {
  // The final ";" leaves an empty last piece, which is read as a default connection, so two
  // connections written become three read back.
  const TTetheringProfileInfo info = Parsed(Pc().ToString());
  TTetheringProfileInfo expected = Pc();
  expected.AllowedConnections.emplace_back();
  EXPECT_EQ(info, expected);
  EXPECT_EQ(info.AllowedConnections.size(), 3u);
}

TEST(ProfileInfo, BarInsideAFieldSurvives) {
  TTetheringProfileInfo info = Pc();
  info.ProfileText = "P|C";
  info.ProfileGroup = "|";
  // The first 20 characters show "P|C" written as "P\|C" and the lone "|" written as "\|".
  EXPECT_EQ(info.ToString().substr(0, 20), "{M}|{P}|P\\|C|\\||APPL");
  EXPECT_EQ(Parsed(info.ToString()).ProfileText, "P|C");
  EXPECT_EQ(Parsed(info.ToString()).ProfileGroup, "|");
}

struct BlankCase {
  std::string text;
};

TEST(ProfileInfo, OtherThanSevenFieldsGiveABlankRecord) {
  const BlankCase cases[] = {
      {""},
      {"a|b|c"},
      {"a|b|c|d|e|1|x|extra"},
      // Texts that ToString writes and FromString cannot read: no connections
      // make the seventh field empty, and a final "|" gives no last part; an
      // empty first field keeps its leading "|" inside the second.
      {"{M}|{P}|PC|G|APPLICATION|1|"},
      {"|{P}|PC|G|APPLICATION|1|TCP,Network,h$1;"},
  };
  // Each of these texts splits into other than seven fields, and every one reads back equal to a
  // default record.
  for (const BlankCase& c : cases) EXPECT_EQ(Parsed(c.text), TTetheringProfileInfo()) << c.text;
}

TEST(ProfileInfo, NonNumericVersionRaisesWithFiveFieldsSet) {
  TTetheringProfileInfo info;
  // Fields are set in order, so the five text fields before the version are already filled when
  // the version conversion throws. The version and the connections keep their defaults.
  EXPECT_THROW(info.FromString("{M}|{P}|PC|G|APPLICATION|one|TCP,Network,h$1;"), EConvertError);
  EXPECT_EQ(info.ProfileType, "APPLICATION");
  EXPECT_EQ(info.ManagerIdentifier, "{M}");
  EXPECT_EQ(info.ProfileVersion, 0);
  EXPECT_TRUE(info.AllowedConnections.empty());
}

TEST(ProfileInfo, ConnectionPiecesWithoutThreeFieldsAreBlank) {
  // The pieces have two fields, none and four fields, so each becomes a blank connection. Only the
  // piece with exactly three fields keeps its values, and the version "2" is converted.
  const TTetheringProfileInfo info = Parsed("m|p|t|g|y|2|TCP,Network;;a,b,c,d;TCP,Bluetooth,D$G");
  const std::vector<TTetheringAllowedConnection> expected{
      {}, {}, {}, {"TCP", "Bluetooth", "D$G"}};
  EXPECT_EQ(info.AllowedConnections, expected);
  EXPECT_EQ(info.ProfileVersion, 2);
}

TEST(ProfileInfo, ProfileListTravelsInBeginProfiles) {
  // The list is the profile text, a newline and the end marker. In the command text, each "|" of
  // the parameter gains a backslash, and "~" ends the command, which is where Split cuts it. The
  // list comes back unchanged because the profile itself has no escaped bar.
  const std::string list = Pc().ToString() + "\n" + std::string(EndProfilesMarker);
  const std::string wire = TTetheringManagerCommand::Create(std::string(CmdBeginProfiles),
                                                            "192.168.1.20$2021", 1, {list})
                               .ToString();
  EXPECT_EQ(wire,
            "TetheringBeginProfiles|192.168.1.20$2021|1|"
            "{M}\\|{P}\\|PC\\|G\\|APPLICATION\\|1\\|"
            "TCP,Network_V4,192.168.1.20$2041;TCP,Network,192.168.1.20$2041;\n"
            "TetheringEndProfiles~");
  TTetheringManagerCommand received;
  received.DecodeCommand(TTetheringManagerCommand::Split(wire, '~').front());
  ASSERT_EQ(received.GetNumParams(), 1);
  EXPECT_EQ(received.Params[0], list);
}

TEST(ProfileInfo, BarInTextArrivesBlankThroughBeginProfiles) {
  // The second unescape of DecodeCommand strips the profile text's own escape.
  TTetheringProfileInfo info = Pc();
  info.ProfileText = "P|C";
  const std::string wire =
      TTetheringManagerCommand::Create("C", "h$1", 1, {info.ToString()}).ToString();
  TTetheringManagerCommand received;
  received.DecodeCommand(TTetheringManagerCommand::Split(wire, '~').front());
  // Once its escape is removed, "P|C" adds a field, giving eight fields, so the parse yields a
  // blank record.
  EXPECT_EQ(Parsed(received.Params.at(0)), TTetheringProfileInfo());
}

TEST(ProfileInfo, ListCarriesItsLock) {
  // The list works with std::scoped_lock and supports indexing.
  TTetheringProfileInfoList list;
  list.Add(Pc());
  std::scoped_lock lock(list);
  EXPECT_EQ(list[0], Pc());
}

}  // namespace
}  // namespace tether
