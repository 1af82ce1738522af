/*
 * Checks the file stream against real files in a fresh temporary folder for each test. Content
 * written through the stream is read back both through the stream and, independently, through
 * std::ifstream. The checks cover the open modes, overwriting at the current position, truncation,
 * error messages, refused writes and 64-bit offsets.
 */
#include "tether/platform/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tether/platform/crypto_random.h"

namespace tether {
namespace {

namespace fs = std::filesystem;

class FileStream : public testing::Test {
 protected:
  void SetUp() override {
    // A GUID in the folder name keeps runs from colliding; TearDown removes the folder with
    // everything in it.
    FFolder = fs::temp_directory_path() / ("tether-file-stream-" + NewGuidString());
    fs::create_directory(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }

  fs::path PathOf(const std::string& name) const { return FFolder / name; }

  static void WriteText(TStream& stream, std::string_view text) {
    stream.WriteBuffer(text.data(), text.size());
  }
  static std::string ReadAll(TStream& stream) {
    // Reads from the current position to the end, so the caller's position decides what comes
    // back.
    std::string text(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    return text;
  }
  static std::string FileContent(const fs::path& path) {
    // Binary mode keeps the CR, NUL and 0xFF bytes exactly as written.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path FFolder;
};

TEST_F(FileStream, CreatedFileRoundTrips) {
  const fs::path path = PathOf("round trip.bin");
  // 10 + 7 + 1 + 5 gives 23 bytes, including a CR LF, a NUL and a 0xFF.
  const std::string content = std::string("line one\r\nbinary ") + '\0' + "\xff end";
  {
    TFileStream stream(path, TFileMode::Create);
    WriteText(stream, content);
    EXPECT_EQ(stream.Size(), 23);
    EXPECT_EQ(stream.Position(), 23);
  }
  EXPECT_EQ(FileContent(path), content);
  TFileStream stream(path, TFileMode::OpenRead);
  EXPECT_EQ(stream.FileName(), path);
  EXPECT_EQ(ReadAll(stream), content);
  char more = 0;
  // A read at the end of the file returns 0 bytes.
  EXPECT_EQ(stream.Read(&more, 1), 0u);
}

TEST_F(FileStream, CreateEmptiesAnExistingFile) {
  const fs::path path = PathOf("old.txt");
  std::ofstream(path) << "previous content";
  TFileStream stream(path, TFileMode::Create);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(FileStream, OpenReadWriteKeepsContentAndOverwritesAtThePosition) {
  const fs::path path = PathOf("edit.txt");
  std::ofstream(path) << "abcdef";
  {
    TFileStream stream(path, TFileMode::OpenReadWrite);
    EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 4);
    // "XYZ" overwrites "ef" and adds one byte, giving "abcdXYZ".
    WriteText(stream, "XYZ");
    stream.SetPosition(1);
    EXPECT_EQ(ReadAll(stream), "bcdXYZ");
    // Shrinking to 2 bytes pulls the position back from 7 to the new end.
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
  }
  EXPECT_EQ(FileContent(path), "ab");
}

TEST_F(FileStream, OpenFailureNamesThePathAndTheReason) {
  const fs::path missing = PathOf("missing.txt");
  for (const TFileMode mode : {TFileMode::OpenRead, TFileMode::OpenReadWrite}) {
    try {
      TFileStream stream(missing, mode);
      ADD_FAILURE() << "opened a missing file";
    } catch (const EFileStreamError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
      // The message carries the operating system's reason as well as the path.
      EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
  }
  // Create fails when the parent folder does not exist.
  EXPECT_THROW(TFileStream(PathOf("no folder") / "new.txt", TFileMode::Create), EFileStreamError);
}

TEST_F(FileStream, ReadOnlyStreamRefusesToWrite) {
  const fs::path path = PathOf("read only.txt");
  std::ofstream(path) << "abc";
  TFileStream stream(path, TFileMode::OpenRead);
  EXPECT_THROW(WriteText(stream, "x"), EFileStreamError);
  // Truncation is refused in read-only mode too, and the file stays as it was.
  EXPECT_THROW(stream.SetSize(0), EFileStreamError);
  EXPECT_EQ(FileContent(path), "abc");
}

TEST_F(FileStream, SeekBeforeStartRaises) {
  TFileStream stream(PathOf("seek.txt"), TFileMode::Create);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::Beginning), EFileStreamError);
}

TEST_F(FileStream, OffsetsBeyondFourGigabytes) {
  // A sparse file: only the last byte takes room on disk.
  const int64_t far = (int64_t{1} << 32) + 5;
  const fs::path path = PathOf("large.bin");
  {
    TFileStream stream(path, TFileMode::Create);
    // Seeking past the end is allowed, and the write there extends the file to far + 1 bytes.
    EXPECT_EQ(stream.Seek(far, TSeekOrigin::Beginning), far);
    WriteText(stream, "z");
    EXPECT_EQ(stream.Size(), far + 1);
  }
  TFileStream stream(path, TFileMode::OpenRead);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::End), far);
  EXPECT_EQ(ReadAll(stream), "z");
}

}  // namespace
}  // namespace tether
