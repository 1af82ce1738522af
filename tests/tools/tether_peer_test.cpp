/*
 * Tests the tether peer tool's helpers: escaping of output fields and their reading back, the
 * allowed-connections field, reading the password from a file or from PasswordVariable, checking
 * adapter type lists, and file storage of the manager identifier and remote tokens. File tests run
 * in a fresh temporary directory per test made by PeerFilesTest, which also clears the password
 * variable before and after each test so no case sees another's environment. Failures are expected
 * as EPeerError, and for passwords and adapters with the exit code ExitBadSetting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tether_peer/file_storage.h"
#include "tools/tether_peer/peer_options.h"
#include "tools/tether_peer/peer_output.h"

namespace tether::peer {
namespace {

namespace fs = std::filesystem;

class PeerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable copy of the pattern;
    // on success the buffer holds the created directory's name.
    std::string pattern = (fs::temp_directory_path() / "tether-peer-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    unsetenv(PasswordVariable);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
    unsetenv(PasswordVariable);
  }
  std::string Write(const std::string& AName, const std::string& AContent) {
    const std::string path = Path(AName);
    // Binary mode keeps \r\n bytes exactly as given, which the password cases rely on.
    std::ofstream(path, std::ios::binary) << AContent;
    return path;
  }
  std::string Path(const std::string& AName) const { return (FDir / AName).string(); }
  // Only the permission bits are kept, e.g. 0600, and -1 means the path could not be examined, so
  // a missing file never matches any mode.
  static int Mode(const std::string& APath) {
    struct stat status {};
    return stat(APath.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
  }

  fs::path FDir;
};

TEST(PeerOutputTest, FieldsEscapeSeparatorsAndReadBack) {
  struct TCase {
    std::string Text;
    std::string Field;
  };
  // Each case is checked both ways: escaping Text gives Field and unescaping Field gives Text.
  // Spaces, tabs, line ends and backslashes become backslash escapes; an empty text is written as
  // \- so no field is ever empty, while a lone hyphen stays as it is and so cannot be confused
  // with it.
  const std::vector<TCase> cases{
      {"Other", "Other"},
      {"two words", "two\\swords"},
      {"back\\slash", "back\\\\slash"},
      {"\\s", "\\\\s"},  // a written backslash before "s" is no space
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"", "\\-"},
      {"-", "-"},
      {"10.88.0.2$2020|EMPTYTOKEN", "10.88.0.2$2020|EMPTYTOKEN"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EscapeField(c.Text), c.Field) << c.Text;
    EXPECT_EQ(UnescapeField(c.Field), c.Text) << c.Field;
  }
  // Unescaping must fail for an empty field, a raw space, an unknown escape and a trailing lone
  // backslash.
  for (const std::string bad : {"", "a b", "\\x", "ends\\", "\\s\\"}) {
    EXPECT_FALSE(UnescapeField(bad)) << bad;
  }
}

TEST(PeerOutputTest, AllowedConnectionsAreWrittenAsTheyTravel) {
  TTetheringProfileInfo profile;
  EXPECT_EQ(AllowedConnectionsField(profile), "");
  // Each connection is written as three comma-separated parts followed by a semicolon, the last
  // one included; a profile with no connections gives an empty field.
  profile.AllowedConnections = {{"TCP", "Network", "10.88.0.2$2040"}, {"TCP", "Network_V6", "fd88::2$2041"}};
  EXPECT_EQ(AllowedConnectionsField(profile), "TCP,Network,10.88.0.2$2040;TCP,Network_V6,fd88::2$2041;");
}

TEST_F(PeerFilesTest, PasswordIsTheFirstLineOfTheFileElseTheEnvironment) {
  struct TCase {
    std::string Content;
    std::string Password;
  };
  // Only the first line counts: a trailing \r is dropped, an empty first line gives an empty
  // password even when later lines have text, backslashes are kept literally, and a 300-character
  // line is read whole.
  const std::vector<TCase> cases{
      {"secret\nsecond line\n", "secret"},
      {"secret\r\n", "secret"},
      {"no line end", "no line end"},
      {"with spaces \\ and more\n", "with spaces \\ and more"},
      {"", ""},
      {"\nsecret\n", ""},
      {std::string(300, 'x') + "\n", std::string(300, 'x')},  // longer than one read
  };
  // With a file given the environment value is ignored even though it is set; with an empty path
  // it is the fallback, and with neither the password is empty.
  setenv(PasswordVariable, "from the environment", 1);
  for (const TCase& c : cases) EXPECT_EQ(ReadPassword(Write("password", c.Content)), c.Password) << c.Content;
  EXPECT_EQ(ReadPassword(""), "from the environment");
  unsetenv(PasswordVariable);
  EXPECT_EQ(ReadPassword(""), "");
}

TEST_F(PeerFilesTest, UnreadablePasswordFileIsRefusedWithItsName) {
  // A missing file, a directory and a single 5000-byte line with no line end are each refused,
  // with an error text naming the path.
  for (const std::string& path : {Path("missing"), FDir.string(), Write("long", std::string(5000, 'x'))}) {
    try {
      ReadPassword(path);
      ADD_FAILURE() << "read a password from " << path;
    } catch (const EPeerError& e) {
      EXPECT_EQ(e.ExitCode, ExitBadSetting);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

// An empty list means Network alone; both | and ; separate items; names are case-sensitive, and an
// empty item from a trailing or doubled separator is refused like an unknown type.
TEST(PeerOptionsTest, AdapterTypesAreSplitAsTheManagerSplitsThem) {
  const std::vector<std::string> known{"Network", "Network_V4", "Network_V6"};
  EXPECT_EQ(CheckAdapters("", known), std::vector<std::string>{"Network"});
  EXPECT_EQ(CheckAdapters("Network_V4|Network_V6", known), (std::vector<std::string>{"Network_V4", "Network_V6"}));
  EXPECT_EQ(CheckAdapters("Network;Network_V6", known), (std::vector<std::string>{"Network", "Network_V6"}));
  for (const std::string bad : {"network", "Network|", "Bluetooth", "Network||Network_V4"}) {
    try {
      CheckAdapters(bad, known);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EPeerError& e) {
      EXPECT_EQ(e.ExitCode, ExitBadSetting);
    }
  }
  // The error for an unknown type must name the rejected type and also list the known ones.
  try {
    CheckAdapters("Network_V7", known);
    ADD_FAILURE() << "accepted Network_V7";
  } catch (const EPeerError& e) {
    EXPECT_NE(std::string(e.what()).find("Network_V7"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Network_V6"), std::string::npos) << "names the known types: " << e.what();
  }
}

TEST_F(PeerFilesTest, StorageKeepsIdentifierAndTokensInAPrivateFile) {
  const std::string path = Path("store");
  const mode_t previous = umask(0);  // the file must be private whatever the umask allows
  std::string identifier;
  {
    // The first load creates the store with a new identifier in braced form, 36 characters inside
    // two braces, and the file is 0600 even though umask 0 would allow more.
    TFileStorage storage(path);
    identifier = storage.LoadManagerGUID();
    EXPECT_EQ(identifier.size(), 38u);
    EXPECT_EQ(identifier.front(), '{');
    EXPECT_EQ(Mode(path), 0600);
    TStringList tokens;
    storage.LoadRemoteManagersGUIDs(tokens);
    EXPECT_EQ(tokens.Count(), 0);
    // Tokens are name=value lines; a fresh storage on the same path must read back the same
    // identifier and both tokens, and no .new file may remain.
    tokens.Add("{A}=0123456789abcdef0123456789abcdef01234567");
    tokens.Add("{B}=fedcba9876543210fedcba9876543210fedcba98");
    storage.SaveRemoteManagersGUIDs(tokens);
  }
  umask(previous);
  EXPECT_EQ(Mode(path), 0600);

  TFileStorage again(path);
  EXPECT_EQ(again.LoadManagerGUID(), identifier);
  TStringList tokens;
  again.LoadRemoteManagersGUIDs(tokens);
  ASSERT_EQ(tokens.Count(), 2);
  EXPECT_EQ(tokens.Values("{B}"), "fedcba9876543210fedcba9876543210fedcba98");
  EXPECT_FALSE(fs::exists(path + ".new"));
}

// A store written by hand with mode 0644 is tightened to 0600 on opening, and its first line is
// taken as the identifier rather than replaced.
TEST_F(PeerFilesTest, StorageMadeByHandBecomesPrivateAndKeepsItsIdentifier) {
  const std::string path = Write("store", "{5E4C31E0-0000-4000-8000-000000000001}\n{A}=00\n");
  chmod(path.c_str(), 0644);
  TFileStorage storage(path);
  EXPECT_EQ(storage.LoadManagerGUID(), "{5E4C31E0-0000-4000-8000-000000000001}");
  EXPECT_EQ(Mode(path), 0600);
}

// Creating a store in a missing directory throws from the constructor itself rather than on a
// later load.
TEST_F(PeerFilesTest, StorageThatCannotBeWrittenIsRefused) {
  EXPECT_THROW(TFileStorage(Path("no-such-folder/store")), EPeerError);
}

}  // namespace
}  // namespace tether::peer
