/*
 * Tests the static helpers that treat a manager's connection string as a "|"-separated array, with
 * one slot per entry of its adapter list and EMPTYTOKEN in each slot whose value is unknown. The
 * tests start with plain split, join and index lookup. They then cover creating, merging and
 * reading slot strings on a TTetheringManagerInfo and scanning a TTetheringManagerInfoList. A
 * fixture registers a receiver with TTetheringLog and turns on the Manager item, so the tests can
 * check the exact lines each helper writes and that nothing is written while that item is off.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tether/manager/manager_info.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/tethering_log.h"

namespace tether {
namespace {

using Strings = std::vector<std::string>;
using Helper = TTetheringManagerInfoHelper;

// Name, text and version are fixed, so records differ only in identifier, connection slots and
// adapter list. The whole-record comparisons in the merge test depend on that.
TTetheringManagerInfo Info(std::string id, std::string connections, std::string adapters) {
  TTetheringManagerInfo info;
  info.ManagerIdentifier = std::move(id);
  info.ManagerName = "Name";
  info.ManagerText = "Text";
  info.ConnectionString = std::move(connections);
  info.ManagerAdapters = std::move(adapters);
  info.Version = 1;
  return info;
}

TEST(ManagerInfoHelper, PlainSplitKeepsEmptyParts) {
  // An empty input gives no parts, but any other input gives one more part than it has separators,
  // so "|" gives two empty parts. Joining does not escape a "|" inside a part, so "b|c" would
  // split back into two parts.
  EXPECT_EQ(Helper::SplitArray(""), Strings{});
  EXPECT_EQ(Helper::SplitArray("a|"), (Strings{"a", ""}));
  EXPECT_EQ(Helper::SplitArray("|"), (Strings{"", ""}));
  EXPECT_EQ(Helper::SplitArray("a\\|b"), (Strings{"a\\", "b"}));  // no escapes
  EXPECT_EQ(Helper::JoinArray({"a", "", "b|c"}), "a||b|c");
}

TEST(ManagerInfoHelper, BlankArrayAndAdapterIndex) {
  // Gives n copies of EMPTYTOKEN, and none for zero.
  EXPECT_EQ(Helper::CreateBlankArray(2), (Strings{"EMPTYTOKEN", "EMPTYTOKEN"}));
  EXPECT_EQ(Helper::CreateBlankArray(0), Strings{});
  // "Network" appears twice, and AdapterIndex returns the first match. The match is
  // case-sensitive, and the result is -1 when the name is absent or the list is empty.
  const Strings adapters{"Network_V4", "Network", "Network"};
  EXPECT_EQ(Helper::AdapterIndex(adapters, "Network_V4"), 0);
  EXPECT_EQ(Helper::AdapterIndex(adapters, "Network"), 1);
  EXPECT_EQ(Helper::AdapterIndex(adapters, "network"), -1);
  EXPECT_EQ(Helper::AdapterIndex({}, "Network"), -1);
}

struct CreateCase {
  std::string value, adapters, type, result;
};

TEST(ManagerInfoHelper, CreateArrayString) {
  const CreateCase cases[] = {
      {"10.0.0.5$2021", "Network_V4|Network", "Network", "EMPTYTOKEN|10.0.0.5$2021"},
      {"192.168.1.20$2020", "Network_V4|Network", "Network_V4", "192.168.1.20$2020|EMPTYTOKEN"},
      {"h$1", "Network", "Network", "h$1"},
      {"h$1", "Network_V4|Network", "Bluetooth", "EMPTYTOKEN|EMPTYTOKEN"},  // no slot: value dropped
      {"h$1", "", "Network", ""},
  };
  for (const CreateCase& c : cases) {
    EXPECT_EQ(Helper::CreateArrayString(c.value, c.adapters, c.type), c.result) << c.type;
  }
}

struct MergeCase {
  std::string olds, news, result;
};

TEST(ManagerInfoHelper, MergeArrayString) {
  // Merging goes slot by slot: a new slot replaces the old one unless it is EMPTYTOKEN. For
  // example, "A|EMPTYTOKEN" merged with "EMPTYTOKEN|B" gives "A|B". When the slot counts differ,
  // the result is the single token "EMPTYTOKEN".
  const MergeCase cases[] = {
      {"A|EMPTYTOKEN", "EMPTYTOKEN|B", "A|B"},
      {"A|B", "C", "EMPTYTOKEN"},  // different slot counts drop what was known
      {"A|B", "EMPTYTOKEN|EMPTYTOKEN", "A|B"},
      {"A|B", "C|EMPTYTOKEN", "C|B"},
      {"EMPTYTOKEN", "EMPTYTOKEN", "EMPTYTOKEN"},
      {"", "", ""},
      {"A|", "|B", "|B"},  // an empty slot is not EMPTYTOKEN
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(Helper::MergeArrayString(c.olds, c.news), c.result) << c.olds << " + " << c.news;
  }
}

TEST(ManagerInfoHelper, FindManagerIndex) {
  // Returns the index of the first record whose identifier matches exactly, or -1 when there is
  // none. Of the two "{B}" entries, the first (index 1) wins.
  TTetheringManagerInfoList list;
  EXPECT_EQ(Helper::FindManagerIndex(list, "{A}"), -1);
  list.Add(Info("{A}", "", ""));
  list.Add(Info("{B}", "x", ""));
  list.Add(Info("{B}", "y", ""));
  EXPECT_EQ(Helper::FindManagerIndex(list, "{B}"), 1);
  EXPECT_EQ(Helper::FindManagerIndex(list, "{b}"), -1);
  std::scoped_lock lock(list);  // the lock is recursive: a holder may scan
  EXPECT_EQ(Helper::FindManagerIndex(list, "{A}"), 0);
}

TEST(ManagerInfoHelper, AddConnectionStringFillsTheSlotOfTheType) {
  // The value is laid out for its type and then merged onto the current slots. A type missing from
  // the adapter list builds an all-EMPTYTOKEN array, so the second call leaves the string
  // unchanged.
  TTetheringManagerInfo info = Info("{A}", "192.168.1.20$2020|EMPTYTOKEN", "Network_V4|Network");
  Helper::AddConnectionString(info, "10.0.0.5$2021", "Network");
  EXPECT_EQ(info.ConnectionString, "192.168.1.20$2020|10.0.0.5$2021");
  Helper::AddConnectionString(info, "h$1", "Bluetooth");
  EXPECT_EQ(info.ConnectionString, "192.168.1.20$2020|10.0.0.5$2021");
}

// The other record's connections are merged into info in place, and the same record is returned.
// Its identifier, adapter list and version are ignored.
TEST(ManagerInfoHelper, MergeManagerInfoChangesOnlyTheConnections) {
  TTetheringManagerInfo info = Info("{A}", "A|EMPTYTOKEN", "Network_V4|Network");
  TTetheringManagerInfo other = Info("{X}", "EMPTYTOKEN|B", "Other");
  other.Version = 0;
  const TTetheringManagerInfo merged = Helper::MergeManagerInfo(info, other);
  TTetheringManagerInfo expected = Info("{A}", "A|B", "Network_V4|Network");
  EXPECT_EQ(info, expected);
  EXPECT_EQ(merged, expected);
}

struct SlotCase {
  std::string connections, adapters, type, result;
};

TEST(ManagerInfoHelper, GetConnectionString) {
  // The slot at the type's adapter index is returned. The result is EMPTYTOKEN when the type is
  // not listed or the string has too few slots. Extra slots beyond the adapter count are ignored,
  // so "A|B|C" gives "B" for index 1.
  const SlotCase cases[] = {
      {"192.168.1.20$2020|EMPTYTOKEN", "Network_V4|Network", "Network_V4", "192.168.1.20$2020"},
      {"192.168.1.20$2020|EMPTYTOKEN", "Network_V4|Network", "Network", "EMPTYTOKEN"},
      {"A|B", "Network_V4|Network", "Bluetooth", "EMPTYTOKEN"},  // type not in the list
      {"A", "Network_V4|Network", "Network", "EMPTYTOKEN"},      // fewer slots than adapters
      {"", "Network", "Network", "EMPTYTOKEN"},
      {"A|B|C", "Network_V4|Network", "Network", "B"},
  };
  for (const SlotCase& c : cases) {
    EXPECT_EQ(Helper::GetConnectionString(Info("{A}", c.connections, c.adapters), c.type), c.result)
        << c.connections << " / " << c.type;
  }
}

// --- Log lines -----------------------------------------------------------------

class ManagerInfoLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The receiver is registered before the Manager item is enabled. TearDown undoes the two steps
    // in the opposite order.
    TTetheringLog::RegisterLog([this](const std::string& line) { Lines.push_back(line); });
    TTetheringLog::AddLogItem(TTetheringLogItem::Manager);
  }
  void TearDown() override {
    TTetheringLog::RemoveLogItem(TTetheringLogItem::Manager);
    TTetheringLog::RegisterLog(nullptr);
  }
  Strings Lines;
};

TEST_F(ManagerInfoLog, EachOperationWritesItsLines) {
  Helper::CreateArrayString("10.0.0.5$2021", "Network_V4|Network", "Network");
  Helper::MergeArrayString("A|EMPTYTOKEN", "EMPTYTOKEN|B");
  TTetheringManagerInfo info = Info("{A}", "A|EMPTYTOKEN", "Network_V4|Network");
  Helper::MergeManagerInfo(info, Info("{A}", "EMPTYTOKEN|B", "Network_V4|Network"));
  Helper::AddConnectionString(info, "C", "Network_V4");
  // CreateArrayString writes "=" without spaces and MergeArrayString writes " = ".
  // MergeManagerInfo writes an entry line with both adapter lists, then its own merge line, then
  // an exit line. AddConnectionString writes no line of its own, only its create and merge lines:
  // "C" goes into slot 0 and is merged onto the already-merged "A|B", giving "C|B".
  const Strings expected{
      R"(TTetheringManagerInfoHelper.CreateArrayString("10.0.0.5$2021", "Network_V4|Network", "Network")="EMPTYTOKEN|10.0.0.5$2021")",
      R"(TTetheringManagerInfoHelper.MergeArrayString("A|EMPTYTOKEN", "EMPTYTOKEN|B") = "A|B")",
      R"(TTetheringManagerInfoHelper.MergeManagerInfo("Network_V4|Network", "Network_V4|Network"))",
      R"(TTetheringManagerInfoHelper.MergeArrayString("A|EMPTYTOKEN", "EMPTYTOKEN|B") = "A|B")",
      R"(TTetheringManagerInfoHelper.MergeManagerInfo("Network_V4|Network", "Network_V4|Network") = "Network_V4|Network")",
      R"(TTetheringManagerInfoHelper.CreateArrayString("C", "Network_V4|Network", "Network_V4")="C|EMPTYTOKEN")",
      R"(TTetheringManagerInfoHelper.MergeArrayString("A|B", "C|EMPTYTOKEN") = "C|B")",
  };
  EXPECT_EQ(Lines, expected);
}

TEST_F(ManagerInfoLog, NothingWhileTheItemIsOff) {
  // Turning on a different item does not let Manager lines through.
  TTetheringLog::RemoveLogItem(TTetheringLogItem::Manager);
  TTetheringLog::AddLogItem(TTetheringLogItem::Adapter);
  Helper::CreateArrayString("v", "Network", "Network");
  Helper::MergeArrayString("A", "B");
  TTetheringLog::RemoveLogItem(TTetheringLogItem::Adapter);
  EXPECT_TRUE(Lines.empty());
}

}  // namespace
}  // namespace tether
