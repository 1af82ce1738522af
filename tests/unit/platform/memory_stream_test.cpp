/*
 * Tests the in-memory stream through its public calls. Writes grow the buffer and advance the
 * position, reads stop at the size, and seeks from three origins reject results below zero. Writes
 * or resizes past the end fill the gap with zero bytes, and loading copies a whole source from its
 * start. The helpers let each test compare plain strings and byte vectors.
 */
#include "tether/platform/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tether {
namespace {

void WriteText(TStream& stream, std::string_view text) { stream.WriteBuffer(text.data(), text.size()); }

// The buffer is first sized to count and then cut to what Read returns, so a read near the end
// gives a shorter or empty string instead of trailing NULs.
std::string ReadText(TStream& stream, std::size_t count) {
  std::string text(count, '\0');
  text.resize(stream.Read(text.data(), count));
  return text;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MemoryStream, WritesGrowAndReadsStopAtTheEnd) {
  TMemoryStream stream;
  WriteText(stream, "hello ");
  WriteText(stream, "world");
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(ReadText(stream, 4), "");

  stream.SetPosition(6);
  // Asking for 100 bytes at position 6 of an 11-byte stream returns only the last 5.
  EXPECT_EQ(ReadText(stream, 100), "world");
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 11), "hello world");
}

TEST(MemoryStream, WriteInTheMiddleOverwrites) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetPosition(2);
  WriteText(stream, "XYZWV");
  EXPECT_EQ(stream.Bytes(), Bytes("abXYZWV"));
}

TEST(MemoryStream, SeekFromEachOrigin) {
  struct TSeekCase {
    int64_t Offset;
    TSeekOrigin Origin;
    int64_t Expected;
  };
  const std::vector<TSeekCase> cases = {
      {3, TSeekOrigin::Beginning, 3}, {2, TSeekOrigin::Current, 6}, {-1, TSeekOrigin::Current, 3},
      {0, TSeekOrigin::End, 10},      {-4, TSeekOrigin::End, 6},    {5, TSeekOrigin::End, 15},
  };
  TMemoryStream stream;
  WriteText(stream, "0123456789");
  // Every case restarts at position 4 of a 10-byte stream. Current offsets are added to 4 and End
  // offsets to 10, so End plus 5 gives 15, which lies past the size and is allowed.
  for (const TSeekCase& c : cases) {
    stream.SetPosition(4);
    EXPECT_EQ(stream.Seek(c.Offset, c.Origin), c.Expected) << c.Offset;
    EXPECT_EQ(stream.Position(), c.Expected);
  }
}

TEST(MemoryStream, SeekBeforeStartRaisesAndKeepsThePosition) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  // The first seek would give 3 minus 4, which is -1, and the second would add INT64_MAX to 3.
  // Both must throw and leave the position at 3.
  EXPECT_THROW(stream.Seek(-4, TSeekOrigin::End), EStreamError);
  EXPECT_THROW(stream.Seek(INT64_MAX, TSeekOrigin::Current), EStreamError);
  EXPECT_EQ(stream.Position(), 3);
}

TEST(MemoryStream, WritePastTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  WriteText(stream, "ab");
  stream.Seek(2, TSeekOrigin::End);
  WriteText(stream, "c");
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{'a', 'b', 0, 0, 'c'}));
}

TEST(MemoryStream, SetSizeCutsOrExtendsAndPullsThePositionBack) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  // Shrinking to 3 pulls the position from 6 back to 3. Growing to 5 afterwards leaves it at 3 and
  // zero-fills the two new bytes.
  stream.SetSize(3);
  EXPECT_EQ(stream.Bytes(), Bytes("abc"));
  EXPECT_EQ(stream.Position(), 3);
  stream.SetSize(5);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0}));
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
}

TEST(MemoryStream, ClearEmptiesTheStream) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_TRUE(stream.Bytes().empty());
}

TEST(MemoryStream, LoadFromStreamTakesTheWholeSourceFromItsStart) {
  TMemoryStream source;
  WriteText(source, "loaded content");
  TMemoryStream stream;
  WriteText(stream, "old content that is longer");
  stream.LoadFromStream(source);  // the source sits at its end
  EXPECT_EQ(stream.Bytes(), Bytes("loaded content"));
  EXPECT_EQ(stream.Position(), 0);
  // Loading reads the source from its start but leaves the source position at its end, which is
  // 14.
  EXPECT_EQ(source.Position(), 14);

  stream.LoadFromStream(stream);
  EXPECT_EQ(stream.Bytes(), Bytes("loaded content"));
}

}  // namespace
}  // namespace tether
