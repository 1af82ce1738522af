/*
 * Checks the digest rules behind passwords and tokens directly on TTetheringManager and
 * TTetheringAdapter, plus edge cases of unpairing and of adapter records. A token line reads
 * "identifier=digest", and tokens are the digest of that stored digest followed by a seed.
 */
#include <gtest/gtest.h>

#include "peer_fixture.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/platform/sha1.h"

namespace tether::testing {
namespace {

using TTokenRulesTest = ManagerCoreTest;

// digest("abc") as the pairing exchange writes it.
const std::string DigestOfAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";

// CheckPassword accepts only the exact digest of password plus seed. "ab" plus "c" gives "abc", so
// only DigestOfAbc passes; upper case, a 39-character prefix and the empty text are refused.
TEST_F(TTokenRulesTest, PasswordAndTokenChecksCompareLowerCaseDigestsExactly) {
  TTetheringManager manager;
  manager.SetPassword("ab");
  EXPECT_EQ(TTetheringAdapter::GetHash("abc"), DigestOfAbc);
  struct TCase {
    std::string Digest;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {DigestOfAbc, true},
      {"A9993E364706816ABA3E25717850C26C9CD0D89D", false},  // upper case is another text
      {DigestOfAbc.substr(0, 39), false},
      {"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(manager.CheckPassword(c.Digest, "c"), c.Accepted) << c.Digest;

  // Without a token line for an identifier, CheckToken fails and GenerateToken returns an empty
  // text.
  EXPECT_FALSE(manager.CheckToken("{unknown}", "seed", Sha1Hex("seed")));
  EXPECT_EQ(manager.GenerateToken("{unknown}", "seed"), "");
  // The stored line is digest("ab" + "c"), which is DigestOfAbc, filed under "{R}".
  manager.SaveTokenFromLocal("{R}", "c");  // token = digest(password + seed)
  EXPECT_EQ(manager.KnownManagers()[0], "{R}=" + DigestOfAbc);
  // The token is digest(stored digest + seed), and "{r}" finds the line saved as "{R}".
  EXPECT_EQ(manager.GenerateToken("{r}", "x"), Sha1Hex(DigestOfAbc + "x"));  // names ignore case
  EXPECT_TRUE(manager.CheckToken("{R}", "x", Sha1Hex(DigestOfAbc + "x")));
  EXPECT_FALSE(manager.CheckToken("{R}", "y", Sha1Hex(DigestOfAbc + "x")));
}

// SaveTokenFromRemote stores a line only after DoRequestManagerPassword has offered a password,
// and one offer serves one save: "s1" gives digest("pws1"), and "s2" then changes nothing.
// SaveTokenFromLocal replaces the existing line instead of adding a second one.
TEST_F(TTokenRulesTest, OnlyAnOfferedPasswordLeavesATokenAndSavingReplacesTheLine) {
  TTetheringManager manager;
  manager.SaveTokenFromRemote("{R}", "seed");
  EXPECT_EQ(manager.KnownManagers().Count(), 0);

  std::string offered;
  manager.SetPassword("pw");
  manager.DoRequestManagerPassword("{R}", offered);
  EXPECT_EQ(offered, "pw");
  manager.SaveTokenFromRemote("{R}", "s1");
  manager.SaveTokenFromRemote("{R}", "s2");  // the offer is used up
  ASSERT_EQ(manager.KnownManagers().Count(), 1);
  EXPECT_EQ(manager.KnownManagers()[0], "{R}=" + Sha1Hex("pws1"));
  manager.SaveTokenFromLocal("{R}", "s3");
  ASSERT_EQ(manager.KnownManagers().Count(), 1);
  EXPECT_EQ(manager.KnownManagers()[0], "{R}=" + Sha1Hex("pws3"));
}

// Unpairing an identifier that is not paired must keep the real pairing and report no disconnected
// manager.
TEST_F(TTokenRulesTest, UnpairingAManagerThatIsNotPairedChangesNothing) {
  TPeer a({.Name = "A"});
  TPeer b({.Name = "B"});
  a.PairWith(b);
  a.Manager->UnPairManager(std::string("{not paired}"));
  EXPECT_TRUE(a.IsPairedWith(b));
  EXPECT_TRUE(a.Profile->Calls.Copy(&TProfileCalls::DisconnectedManagers).empty());
}

// Neither an empty text nor "EMPTYTOKEN" may overwrite the connection string the adapter has
// learned.
TEST_F(TTokenRulesTest, AdapterKeepsItsConnectionStringAgainstEmptyTexts) {
  TPeer a({.Name = "A"});
  TTetheringAdapter& adapter = *a.Manager->Adapters()[0];
  const std::string own = adapter.AdapterConnectionString();
  ASSERT_NE(own, "EMPTYTOKEN");
  adapter.SetLocalConnectionString("");
  adapter.SetLocalConnectionString("EMPTYTOKEN");
  EXPECT_EQ(adapter.AdapterConnectionString(), own);
}

// The second answer for "{R}" leaves the first name and text in place but takes the newer
// connection. The slot before it stays "EMPTYTOKEN".
TEST_F(TTokenRulesTest, TwoAnswersOfOneManagerLeaveOneEntryWithTheLaterConnection) {
  TPeer a({.Name = "A"});
  TTetheringAdapter& adapter = *a.Manager->Adapters()[0];
  adapter.AddManagerInfo("{R}", "N", "T", "InProcessA$1", "InProcessB|InProcessA", 1);
  adapter.AddManagerInfo("{R}", "Other", "Other", "InProcessA$2", "InProcessB|InProcessA", 1);
  ASSERT_EQ(adapter.RemoteManagers().Count(), 1u);
  const TTetheringManagerInfo info = adapter.RemoteManagers()[0];
  EXPECT_EQ(info.ManagerName, "N");
  EXPECT_EQ(info.ConnectionString, "EMPTYTOKEN|InProcessA$2");
}

}  // namespace
}  // namespace tether::testing
