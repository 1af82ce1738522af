/*
 * Tests the string list. It covers adding, finding, replacing and deleting lines by index with
 * range checks, and name=value lines split at the first "=". It also covers name lookup that
 * ignores ASCII case, SetValue, and conversion to and from line-ended text. Lines and ListOf move
 * between the list and std::vector so results compare as vectors.
 */
#include "tether/platform/string_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tether {
namespace {

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TStringList ListOf(const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

TEST(StringList, AddIndexDeleteAndClear) {
  TStringList list;
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.Add("two"), 1);
  EXPECT_EQ(list.Add("one"), 2);
  EXPECT_EQ(list.IndexOf("one"), 0);
  // IndexOf compares whole lines with case mattering, unlike IndexOfName.
  EXPECT_EQ(list.IndexOf("ONE"), -1);
  list.Delete(0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(list.IndexOf("one"), 1);
  list.SetStrings(0, "three");
  EXPECT_EQ(list.Strings(0), "three");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOutOfRangeRaises) {
  TStringList list = ListOf({"a"});
  EXPECT_THROW(list[1], std::out_of_range);
  EXPECT_THROW(list.Strings(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  EXPECT_THROW(list.Names(5), std::out_of_range);
  // The failed Delete leaves the single line in place.
  EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, NameIsBeforeTheFirstSeparator) {
  // Without "=" both name and value are empty. A leading "=" gives an empty name, and a trailing
  // "=" gives an empty value.
  const TStringList list = ListOf({"{A1}=token=with=equals", "no separator", "=empty name", "key="});
  EXPECT_EQ(list.Names(0), "{A1}");
  EXPECT_EQ(list.ValueFromIndex(0), "token=with=equals");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "empty name");
  EXPECT_EQ(list.Names(3), "key");
  EXPECT_EQ(list.ValueFromIndex(3), "");
}

TEST(StringList, NameLookUpIgnoresAsciiCase) {
  const TStringList list =
      ListOf({"no separator", "{ab-CD}=first", "{AB-cd}=second", "\xC3\xA9t\xC3\xA9=summer"});
  // Two names differ only in ASCII case, and the first in list order, index 1, is found.
  EXPECT_EQ(list.IndexOfName("{AB-CD}"), 1);
  EXPECT_EQ(list.Values("{ab-cd}"), "first");
  EXPECT_EQ(list.IndexOfName("no separator"), -1);
  EXPECT_EQ(list.IndexOfName("{AB-C"), -1);
  EXPECT_EQ(list.Values("absent"), "");
  EXPECT_EQ(list.Values("\xC3\xA9T\xC3\xA9"), "summer");  // ASCII letters only: "T" matches "t"
}

TEST(StringList, SetValueReplacesAppendsOrDeletes) {
  TStringList list = ListOf({"a=1", "B=2", "b=3"});
  // Only the first case-insensitive match, "B=2", is rewritten, and it takes the name as passed,
  // "b".
  list.SetValue("b", "22");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a=1", "b=22", "b=3"}));
  list.SetValue("c", "4");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a=1", "b=22", "b=3", "c=4"}));
  // An empty value deletes the matching line. For a name that is absent it does nothing.
  list.SetValue("A", "");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"b=22", "b=3", "c=4"}));
  list.SetValue("absent", "");
  EXPECT_EQ(list.Count(), 3);
}

TEST(StringList, SetTextSplitsOnEveryLineEnd) {
  struct TTextCase {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // "\r\n" is one line end but "\n\r" is two, so an empty line lies between "one" and "two" in the
  // last case.
  const std::vector<TTextCase> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"one\r\n\r\n", {"one", ""}},
      {"\n", {""}},
      {"one\n\rtwo", {"one", "", "two"}},
  };
  // The list starts with a line so that each SetText is shown to replace the content rather than
  // append to it.
  TStringList list = ListOf({"left over"});
  for (const TTextCase& c : cases) {
    list.SetText(c.Text);
    EXPECT_EQ(Lines(list), c.Lines) << '"' << c.Text << '"';
  }
}

TEST(StringList, TextEndsEveryLineAndRoundTrips) {
  TStringList list = ListOf({"id=token", "", "last"});
  // Every line gets a "\n", including the last, so the empty middle line survives the round trip.
  EXPECT_EQ(list.Text(), "id=token\n\nlast\n");
  TStringList copy;
  copy.SetText(list.Text());
  EXPECT_EQ(Lines(copy), Lines(list));
  EXPECT_EQ(TStringList().Text(), "");
}

}  // namespace
}  // namespace tether
