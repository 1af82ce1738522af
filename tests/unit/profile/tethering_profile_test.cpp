/*
 * Tests the tethering profile against a real manager with fake adapters and a scripted protocol.
 * It covers attaching to a manager, enabling and disabling, and choosing among the remote
 * profile's allowed connections. It also covers one connection per remote profile, the
 * connected-profile list, disconnecting, and sending and receiving commands with errors reported
 * through the manager. TTestProtocol notes each call in gJournal and serves queued blocks as
 * received data, and ProfileBase registers the test types once per suite and builds a new manager
 * and profile per test.
 */
#include "tether/manager/tethering_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tether/exceptions.h"
#include "tether/manager/adapter_registry.h"
#include "tether/manager/protocol_registry.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/main_thread.h"
#include "tests/support/fake_adapter.h"
#include "tests/support/network_namespace.h"

namespace tether {
namespace {

using testing::TFakeAdapter;
using TPair = TTetheringProtocolAdapterPair;
using TBlocks = std::vector<std::vector<uint8_t>>;

constexpr const char* kTCP = "TestTCP";
// The identifiers use upper-case hex so tests can compare them with lower-case copies.
constexpr const char* kRemoteManager = "{11111111-2222-4333-8444-555555555555}";
constexpr const char* kRemoteProfile = "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}";
// A pair is a protocol type and an adapter type. An allowed connection adds the connection string
// a remote profile offers for that pair.
const std::vector<TPair> kBothPairs{{kTCP, "TestNet"}, {kTCP, "TestBlue"}};
const std::vector<TTetheringAllowedConnection> kNetAndBlue{{kTCP, "TestNet", "net$1"}, {kTCP, "TestBlue", "blue$1"}};

std::vector<uint8_t> Bytes(const std::string& AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// What the test protocols did, in order. They are freed with their
// connections, so they cannot keep it themselves.
std::vector<std::string> gJournal;

// Connect succeeds or fails by a shared switch, sent blocks collect in Sent, and received blocks
// are popped from Incoming. Each lifecycle call is noted with its client or server role.
class TTestProtocol : public TTetheringProtocol {
 public:
  using TTetheringProtocol::TTetheringProtocol;

  // Registered under kTCP so the registry can create one instance per adapter, in either role.
  static std::unique_ptr<TTetheringProtocol> CreateInstance(TTetheringAdapter* AnAdapter, bool AsClient) {
    return std::make_unique<TTestProtocol>(AnAdapter, AsClient);
  }

  // Static so a test can set it before any protocol exists; SetUp restores true for each test.
  static inline bool ConnectSucceeds = true;
  std::deque<std::vector<uint8_t>> Incoming;  // receiving with none left fails
  TBlocks Sent;
  bool FailSend = false;
  bool FailDisconnect = false;
  std::function<void()> OnSend;

  std::string GetProtocolType() const override { return kTCP; }
  bool GetIsConnected() const override { return FConnected; }
  void StopCommunication() override { Note("stop"); }
  void StartCommunication() override { Note("start"); }
  bool Connect(TTetheringConnection& AConnection) override {
    Note("connect " + AConnection.ConnectionString());
    // A failed connect leaves IsConnected false.
    FConnected = ConnectSucceeds;
    return FConnected;
  }
  void Disconnect() override {
    Note("disconnect");
    // The flag is cleared before the optional throw, so even a failed disconnect leaves the
    // protocol disconnected.
    FConnected = false;
    if (FailDisconnect) throw ETetheringCommException("peer gone");
  }
  std::string GetConnectionString(const std::string& ManagerConnectionString) override {
    return ManagerConnectionString;
  }

 protected:
  void DoSendData(const std::vector<uint8_t>& AData) override {
    // The hook runs before the failure check and before recording, while the send is still in
    // progress.
    if (OnSend) OnSend();
    if (FailSend) throw ETetheringCommException("send failed");
    Sent.push_back(AData);
  }
  std::vector<uint8_t> DoReceiveData() override {
    // An empty queue throws like a lost link, which the "nothing arrives" case relies on.
    if (Incoming.empty()) throw ETetheringCommException("nothing arrived");
    std::vector<uint8_t> block = std::move(Incoming.front());
    Incoming.pop_front();
    return block;
  }
  // Stream transfer is not used here, and both directions report failure.
  bool DoReceiveStream(TStream&) override { return false; }
  bool DoSendStream(TStream&) override { return false; }

 private:
  // Server protocols come from attaching to a manager and client ones from GetConnectionTo, as the
  // role checks below show.
  void Note(const std::string& AWhat) { gJournal.push_back((AsClient() ? "client " : "server ") + AWhat); }

  bool FConnected = false;
};

TTestProtocol& Proto(const TTetheringConnection& AConnection) {
  // A reference dynamic_cast throws std::bad_cast if the connection holds a protocol of another
  // class.
  return dynamic_cast<TTestProtocol&>(*AConnection.Protocol());
}

class TTestProfile : public TTetheringProfile {
 public:
  // No owner is given, the pairs become the implemented protocol-adapter pairs, and version 5 is
  // what the "Error" replies below carry.
  explicit TTestProfile(std::vector<TPair> APairs) : TTetheringProfile(nullptr, std::move(APairs)) { SetVersion(5); }

  std::string GetProfileType() const override { return "TEST"; }
  bool Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType,
               const std::string& AnAdapterType) override {
    // GetConnectionTo throws when it cannot connect, so the profile is recorded as connected only
    // after a successful connect.
    GetConnectionTo(AProfile, AProtocolType, AnAdapterType, true);
    AddConnectedProfile(AProfile);
    return true;
  }
  void Notify(const std::string&, const std::string&) override {}
  void DisconnectFromManager(const std::string&) override {}

  using TTetheringProfile::AddConnectedProfile;
  using TTetheringProfile::CheckManager;
  using TTetheringProfile::DoOnBeforeConnect;
  using TTetheringProfile::FindConnection;
  using TTetheringProfile::FindProfile;
  using TTetheringProfile::GetConnectionTo;
  using TTetheringProfile::IsProfileConnected;

 protected:
  void DoIncomingData(TTetheringProtocol*, const std::vector<uint8_t>&) override {}
};

std::unique_ptr<TTetheringAdapter> MakeNet() { return std::make_unique<TFakeAdapter>("TestNet", true); }
std::unique_ptr<TTetheringAdapter> MakeBlue() { return std::make_unique<TFakeAdapter>("TestBlue", true); }
// Built with false; a manager allowing only this adapter stays disabled, as the attach test shows.
std::unique_ptr<TTetheringAdapter> MakeDeaf() { return std::make_unique<TFakeAdapter>("TestDeaf", false); }

// By default the remote offers one TestNet connection, and its version 5 matches TTestProfile.
TTetheringProfileInfo Remote(std::vector<TTetheringAllowedConnection> AConnections = {{kTCP, "TestNet", "net$1"}},
                             std::string AProfileId = kRemoteProfile) {
  TTetheringProfileInfo info;
  info.ManagerIdentifier = kRemoteManager;
  info.ProfileIdentifier = std::move(AProfileId);
  info.ProfileText = "PC";
  info.ProfileType = "TEST";
  info.ProfileVersion = 5;
  info.AllowedConnections = std::move(AConnections);
  return info;
}

// Returns the exact message of a tethering exception. Other exception types propagate and fail the
// test.
std::string FailureOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ETetheringException& error) {
    return error.what();
  }
  return "(no exception)";
}

class ProfileBase : public ::testing::Test {
 protected:
  // The registries are global, so registration happens once per suite and TearDownTestSuite
  // removes the test types again.
  static void SetUpTestSuite() {
    TTetheringAdapters::RegisterAdapter(&MakeNet, "TestNet");
    TTetheringAdapters::RegisterAdapter(&MakeBlue, "TestBlue");
    TTetheringAdapters::RegisterAdapter(&MakeDeaf, "TestDeaf");
    TTetheringProtocols::RegisterProtocol(&TTestProtocol::CreateInstance, kTCP);
  }
  static void TearDownTestSuite() {
    TTetheringProtocols::UnRegisterProtocol(kTCP);
    for (const char* type : {"TestNet", "TestBlue", "TestDeaf"}) TTetheringAdapters::UnRegisterAdapter(type);
  }

  void SetUp() override {
    TETHER_REQUIRE_PRIVATE_NETWORK();
    gJournal.clear();
    // The static switch would otherwise carry a failure setting into the next test.
    TTestProtocol::ConnectSucceeds = true;
  }
  void TearDown() override {
    // A log callback may capture a test's local variables by reference, so it is removed before
    // they go out of scope.
    TTetheringLog::RemoveLogItem(TTetheringLogItem::Profile);
    TTetheringLog::RegisterLog(nullptr);
  }

  // A new manager running AAllowedAdapters, with a new profile attached.
  TTestProfile& Attach(const std::string& AAllowedAdapters, std::vector<TPair> APairs = kBothPairs) {
    // The old profile is freed before its manager, as Detach orders it.
    Detach();
    Manager = std::make_unique<TTetheringManager>();
    Manager->SetAllowedAdapters(AAllowedAdapters);
    Profile = std::make_unique<TTestProfile>(std::move(APairs));
    // SetManager registers the profile and sets up its server protocols for the manager's allowed
    // adapters.
    Profile->SetManager(Manager.get());
    return *Profile;
  }

  void Detach() {
    Profile.reset();
    Manager.reset();
  }

  // Without OnCommError the manager handles a communication error at once by
  // unpairing the remote manager, which makes the error visible right away.
  void PairWithRemote() {
    TTetheringManagerInfo remote;
    remote.ManagerIdentifier = kRemoteManager;
    // The manager's first adapter serves as the adapter of the paired entry.
    remote.Adapter = Manager->Adapters().front().get();
    Manager->PairedManagers().Add(remote);
  }
  // Meaningful only after PairWithRemote, which adds one entry.
  bool CommErrorReported() const { return Manager->PairedManagers().IsEmpty(); }

  std::unique_ptr<TTetheringManager> Manager;
  std::unique_ptr<TTestProfile> Profile;  // declared last, so freed before its manager
};

TEST(ProfileAlone, NewProfileAndItsText) {
  TTestProfile a(kBothPairs);
  TTestProfile b({});
  // 38 characters is a braced GUID: 36 plus two braces.
  EXPECT_EQ(a.Identifier().size(), 38u);
  EXPECT_EQ(a.Identifier().front(), '{');
  EXPECT_NE(a.Identifier(), b.Identifier());
  EXPECT_TRUE(a.Visible() && a.Enabled() && a.SynchronizeEvents());
  EXPECT_EQ(a.ImplementedProtocolAdapters(), kBothPairs);

  // Text follows Name until SetText is called, and after that renaming leaves the text alone.
  a.SetName("Profile1");
  a.SetName("Profile2");
  EXPECT_EQ(a.Text(), "Profile2");
  a.SetText("Mine");
  a.SetName("Profile3");
  EXPECT_EQ(a.Text(), "Mine");
  EXPECT_EQ(a.Name(), "Profile3");
}

TEST(ProfileAlone, WithoutManagerProtocolsAndConnectionsFail) {
  TTestProfile profile(kBothPairs);
  EXPECT_EQ(FailureOf([&] { profile.SetupProtocols(); }), "Manager property not assigned");
  EXPECT_EQ(FailureOf([&] { profile.SetImplementedProtocolAdapters({{kTCP, "TestNet"}}); }),
            "Manager property not assigned");
  // The pairs are stored even though the call then fails for lack of a manager.
  EXPECT_EQ(profile.ImplementedProtocolAdapters(), (std::vector<TPair>{{kTCP, "TestNet"}}));
  EXPECT_EQ(FailureOf([&] { profile.GetConnectionTo(Remote(), "", "", false); }), "Manager property not assigned");
  TTetheringProfileInfo found;
  EXPECT_FALSE(profile.FindProfile(kRemoteProfile, found));
  // Lookups without a manager return false instead of throwing.
  EXPECT_FALSE(profile.CheckManager(kRemoteManager));
}

TEST(ProfileAlone, BeforeConnectAnswerComesFromTheHandler) {
  TTestProfile profile(kBothPairs);
  // Without a handler the answer is true. The handler receives AllowConnect as true and may set it
  // to false.
  EXPECT_TRUE(profile.DoOnBeforeConnect(Remote()));
  bool entered = false;
  profile.OnBeforeConnectProfile = [&](TObject* Sender, const TTetheringProfileInfo& AInfo, bool& AllowConnect) {
    entered = AllowConnect;
    EXPECT_EQ(Sender, &profile);
    EXPECT_EQ(AInfo, Remote());
    AllowConnect = false;
  };
  EXPECT_FALSE(profile.DoOnBeforeConnect(Remote()));
  EXPECT_TRUE(entered);
}

struct AttachCase {
  std::string allowed;
  bool managerEnabled;
  std::vector<std::string> journal;
};

TEST_F(ProfileBase, AttachingSetsUpProtocolsAndEnablesTheManagerOnlyWhenAnAdapterListens) {
  const AttachCase cases[] = {
      {"TestNet", true, {"server start"}},
      // Disabling the manager stops the profile's protocols.
      {"TestDeaf", false, {"server stop"}},
  };
  for (const AttachCase& c : cases) {
    Detach();
    gJournal.clear();
    // "TestMissing" is neither allowed nor registered, so each attach yields exactly one server
    // protocol.
    TTestProfile& profile = Attach(c.allowed, {{kTCP, c.allowed}, {kTCP, "TestMissing"}});
    EXPECT_EQ(Manager->Enabled(), c.managerEnabled) << c.allowed;
    EXPECT_EQ(Manager->RegisteredProfiles(), std::vector<TTetheringProfile*>{&profile});
    ASSERT_EQ(profile.Protocols().size(), 1u) << c.allowed;
    const TTetheringProtocol& protocol = *profile.Protocols()[0];
    EXPECT_FALSE(protocol.AsClient());
    EXPECT_EQ(protocol.Profile(), &profile);
    EXPECT_EQ(protocol.Adapter()->GetAdapterType(), c.allowed);
    EXPECT_EQ(gJournal, c.journal) << c.allowed;
  }
}

TEST_F(ProfileBase, ChangingOrLosingTheManagerMovesTheProfile) {
  TTestProfile& profile = Attach("TestNet");
  auto second = std::make_unique<TTetheringManager>();
  second->SetAllowedAdapters("TestBlue");
  // Moving to another manager unregisters the profile from the first and rebuilds its protocols
  // for the new manager's adapters.
  profile.SetManager(second.get());
  EXPECT_TRUE(Manager->RegisteredProfiles().empty());
  EXPECT_EQ(second->RegisteredProfiles(), std::vector<TTetheringProfile*>{&profile});
  ASSERT_EQ(profile.Protocols().size(), 1u);
  EXPECT_EQ(profile.Protocols()[0]->Adapter()->GetAdapterType(), "TestBlue");

  second.reset();
  // Freeing the manager detaches the profile and frees its protocols.
  EXPECT_EQ(profile.Manager(), nullptr);
  EXPECT_TRUE(profile.Protocols().empty());
}

TEST_F(ProfileBase, EnabledStopsAndRestartsCommunication) {
  TTestProfile& profile = Attach("TestNet");
  const TTetheringProfileInfo first = Remote();
  const TTetheringProfileInfo second = Remote({{kTCP, "TestNet", "net$2"}}, "{SECOND}");
  profile.Connect(first, "", "");
  profile.Connect(second, "", "");
  profile.OnDisconnect = [](TObject*, const TTetheringProfileInfo& AInfo) {
    gJournal.push_back("OnDisconnect " + AInfo.ProfileIdentifier);
  };
  gJournal.clear();

  // The repeated call adds nothing. The first one disconnects the profiles in reverse order of
  // connection, each after its OnDisconnect, and then stops the server protocol.
  profile.SetEnabled(false);
  profile.SetEnabled(false);
  EXPECT_EQ(gJournal, (std::vector<std::string>{"OnDisconnect {SECOND}", "client disconnect",
                                                "OnDisconnect " + first.ProfileIdentifier, "client disconnect",
                                                "server stop"}));
  EXPECT_TRUE(profile.GetConnectedProfiles().empty());

  gJournal.clear();
  profile.SetEnabled(true);
  // Re-enabling restarts only the server protocol; earlier connections are not restored.
  EXPECT_EQ(gJournal, std::vector<std::string>{"server start"});
}

struct ChoiceCase {
  std::string allowed;
  std::vector<TPair> pairs;
  std::vector<TTetheringAllowedConnection> remote;
  std::string protocolType;
  std::string adapterType;
  std::string connection;  // what is chosen
  std::string overAdapter;
};

TEST_F(ProfileBase, ConnectionChoice) {
  const ChoiceCase cases[] = {
      // The last allowed adapter with a match wins, not the first.
      {"TestNet|TestBlue", kBothPairs, kNetAndBlue, "", "", "blue$1", "TestBlue"},
      {"TestBlue|TestNet", kBothPairs, kNetAndBlue, "", "", "net$1", "TestNet"},
      // Within one adapter type the first match counts.
      {"TestNet", kBothPairs, {{kTCP, "TestNet", "net$1"}, {kTCP, "TestNet", "net$2"}}, "", "", "net$1", "TestNet"},
      // Without types, only pairs this profile implements match.
      {"TestNet|TestBlue", {{kTCP, "TestNet"}}, kNetAndBlue, "", "", "net$1", "TestNet"},
      {"TestNet|TestBlue", kBothPairs, {{"Other", "TestBlue", "o$1"}, {kTCP, "TestNet", "net$1"}}, "", "", "net$1",
       "TestNet"},
      // Explicit types take exactly that pair.
      {"TestNet|TestBlue", kBothPairs, kNetAndBlue, kTCP, "TestNet", "net$1", "TestNet"},
  };
  // Every case attaches anew, so the manager's allowed order and the profile's pairs are exactly
  // those of the case.
  for (const ChoiceCase& c : cases) {
    TTestProfile& profile = Attach(c.allowed, c.pairs);
    const TTetheringConnection& connection = profile.GetConnectionTo(Remote(c.remote), c.protocolType,
                                                                     c.adapterType, false);
    EXPECT_EQ(connection.ConnectionString(), c.connection) << c.allowed;
    EXPECT_EQ(connection.ProtocolType(), kTCP);
    ASSERT_NE(connection.Protocol(), nullptr);
    EXPECT_TRUE(connection.Protocol()->AsClient());
    EXPECT_EQ(connection.Protocol()->Adapter()->GetAdapterType(), c.overAdapter) << c.allowed;
    // With false, the chosen protocol is created as a client but not connected.
    EXPECT_FALSE(connection.Protocol()->IsConnected());
  }
}

struct RefusalCase {
  std::vector<TPair> pairs;
  std::vector<TTetheringAllowedConnection> remote;
  std::string protocolType;
  std::string adapterType;
  std::string message;
};

TEST_F(ProfileBase, RefusedConnectionsRaiseAndAddNothing) {
  const std::string none = std::string("No available connections to ") + kRemoteProfile;
  const std::string half = std::string("You need to add a protocol and an adapter connecting to ") + kRemoteProfile;
  const std::string cant = std::string("Can't get a connection to profile ") + kRemoteProfile;
  // "none" means no pair matches; "half" means only one of the two types was given; "cant" means a
  // pair matches but no protocol or adapter instance can be made for it.
  const RefusalCase cases[] = {
      {kBothPairs, {}, "", "", none},
      {kBothPairs, kNetAndBlue, kTCP, "", half},
      {kBothPairs, kNetAndBlue, "", "TestNet", half},
      {{{kTCP, "TestNet"}}, kNetAndBlue, kTCP, "TestBlue", none},
      {kBothPairs, {{kTCP, "Elsewhere", "e$1"}}, "", "", none},
      // No protocol class of that type.
      {{{"Unknown", "TestNet"}}, {{"Unknown", "TestNet", "u$1"}}, "", "", cant},
      // Allowed, but no module makes that adapter.
      {{{kTCP, "TestGone"}}, {{kTCP, "TestGone", "g$1"}}, "", "", cant},
  };
  for (const RefusalCase& c : cases) {
    TTestProfile& profile = Attach("TestNet|TestBlue|TestGone", c.pairs);
    const TTetheringProfileInfo remote = Remote(c.remote);
    EXPECT_EQ(FailureOf([&] { profile.GetConnectionTo(remote, c.protocolType, c.adapterType, true); }), c.message)
        << c.protocolType << "/" << c.adapterType;
    // A refused request leaves no connection behind.
    EXPECT_EQ(profile.FindConnection(remote), nullptr);
  }
}

TEST_F(ProfileBase, OneConnectionPerRemoteProfileConnectedOnce) {
  TTestProfile& profile = Attach("TestNet");
  const TTetheringProfileInfo remote = Remote();
  TTetheringConnection& first = profile.GetConnectionTo(remote, "", "", true);

  TTetheringProfileInfo changed = remote;
  changed.ProfileText = "renamed";
  changed.AllowedConnections.clear();
  // Matching identifiers return the first connection even though the new record offers no
  // connections, and no second connect happens.
  EXPECT_EQ(&profile.GetConnectionTo(changed, "", "", true), &first);
  EXPECT_EQ(std::count(gJournal.begin(), gJournal.end(), "client connect net$1"), 1);
  EXPECT_TRUE(first.Protocol()->IsConnected());

  TTetheringProfileInfo lowerCase = remote;
  lowerCase.ProfileIdentifier = "{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}";
  // Identifier matching for connections here treats case as significant, unlike the paired-manager
  // and remote-profile lookups.
  EXPECT_NE(&profile.GetConnectionTo(lowerCase, "", "", false), &first);
}

TEST_F(ProfileBase, FailedConnectReportsACommErrorAndAbortsSilently) {
  TTestProfile& profile = Attach("TestNet");
  std::vector<TTetheringProfileInfo> reported;
  Manager->OnCommError = [&](TObject*, const TTetheringManagerInfo&, const TTetheringProfileInfo& AProfile) {
    reported.push_back(AProfile);
  };
  TTestProtocol::ConnectSucceeds = false;
  const TTetheringProfileInfo remote = Remote();

  // A failed connect raises EAbort after posting a comm error. SendCommand aborts the same way,
  // and the connection stays registered with nothing sent.
  EXPECT_THROW(profile.GetConnectionTo(remote, "", "", true), EAbort);
  EXPECT_THROW(profile.SendCommand(remote, TTetheringCommand("CMD", 1)), EAbort);
  EXPECT_TRUE(Proto(*profile.FindConnection(remote)).Sent.empty());

  // The manager posts the error to the main thread.
  for (int i = 0; i < 50 && reported.size() < 2; ++i) CheckSynchronize(100);
  // Each failed attempt posts one report, so there are two.
  EXPECT_EQ(reported, (std::vector<TTetheringProfileInfo>{remote, remote}));
}

TEST_F(ProfileBase, LogLines) {
  TTestProfile& profile = Attach("TestNet");
  std::vector<std::string> lines;
  TTetheringLog::RegisterLog([&](const std::string& ALine) { lines.push_back(ALine); });
  TTetheringLog::AddLogItem(TTetheringLogItem::Profile);
  const TTetheringProfileInfo remote = Remote();

  // With Profile logging on, GetConnectionTo logs its call and then its chosen string, and
  // AddConnectedProfile logs the record. The loop runs CheckSynchronize until three lines arrive,
  // at most 50 times.
  profile.GetConnectionTo(remote, kTCP, "TestNet", false);
  profile.AddConnectedProfile(remote);
  for (int i = 0; i < 50 && lines.size() < 3; ++i) CheckSynchronize(100);

  const std::string text = remote.ToString();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GetConnectionTo(\"" + text + "\", \"TestTCP\", \"TestNet\")",
                       "GetConnectionTo(\"" + text + "\", \"TestTCP\", \"TestNet\") -> \"net$1\"",
                       "AddConnectedProfile: \"" + text + "\"",
                   }));
}

TEST_F(ProfileBase, ConnectedProfileIsReplacedByIdentifiers) {
  TTestProfile& profile = Attach("TestNet");
  TTetheringProfileInfo one = Remote();
  one.ProfileText = "one";
  TTetheringProfileInfo two = one;
  two.ProfileText = "two";
  const TTetheringProfileInfo other = Remote({}, "{OTHER}");
  TTetheringProfileInfo lowerCase = one;
  lowerCase.ProfileIdentifier = "{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}";

  profile.AddConnectedProfile(one);
  profile.AddConnectedProfile(other);
  // Re-adding the same identifiers removes the older record and appends the new one, so two
  // follows other. lowerCase differs in case and stays a separate entry.
  profile.AddConnectedProfile(two);
  profile.AddConnectedProfile(lowerCase);
  EXPECT_EQ(profile.GetConnectedProfiles(), (std::vector<TTetheringProfileInfo>{other, two, lowerCase}));
  // Connection is judged on the whole record, so one no longer matches after two replaced it.
  EXPECT_FALSE(profile.IsProfileConnected(one));
  EXPECT_TRUE(profile.IsProfileConnected(two));
}

TEST_F(ProfileBase, DisconnectTellsTheApplicationThenFreesTheConnection) {
  TTestProfile& profile = Attach("TestNet");
  const TTetheringProfileInfo remote = Remote();
  profile.Connect(remote, "", "");
  profile.OnDisconnect = [&](TObject* Sender, const TTetheringProfileInfo& AInfo) {
    EXPECT_EQ(Sender, &profile);
    EXPECT_EQ(AInfo, remote);
    gJournal.push_back("OnDisconnect");
  };
  // The protocol throws on disconnect, yet the profile still removes the entry, frees the
  // connection and raises nothing.
  Proto(*profile.FindConnection(remote)).FailDisconnect = true;
  gJournal.clear();

  profile.Disconnect(remote);
  // OnDisconnect runs before the protocol's Disconnect.
  EXPECT_EQ(gJournal, (std::vector<std::string>{"OnDisconnect", "client disconnect"}));
  EXPECT_TRUE(profile.GetConnectedProfiles().empty());
  EXPECT_EQ(profile.FindConnection(remote), nullptr);
}

TEST_F(ProfileBase, DisconnectWithAnOutdatedRecordKeepsEntryAndConnection) {
  TTestProfile& profile = Attach("TestNet");
  const TTetheringProfileInfo remote = Remote();
  profile.Connect(remote, "", "");
  profile.OnDisconnect = [](TObject*, const TTetheringProfileInfo&) { gJournal.push_back("OnDisconnect"); };
  TTetheringProfileInfo outdated = remote;
  outdated.ProfileText = "renamed";
  gJournal.clear();

  // The connection is found by identifiers but removed only under its own
  // record, and the connected list compares whole records.
  profile.Disconnect(outdated);
  // The outdated record finds the connection, but OnDisconnect is not called and neither the entry
  // nor the connection is removed.
  EXPECT_EQ(gJournal, std::vector<std::string>{"client disconnect"});
  EXPECT_TRUE(profile.IsProfileConnected(remote));
  EXPECT_NE(profile.FindConnection(remote), nullptr);
}

TEST_F(ProfileBase, PairedManagersAndRemoteProfilesAreFoundIgnoringCase) {
  TTestProfile& profile = Attach("TestNet");
  TTetheringManagerInfo upper;
  upper.ManagerIdentifier = "{ABCDEF01-2222-4333-8444-555555555555}";
  Manager->PairedManagers().Add(upper);
  // Paired managers match ignoring case.
  EXPECT_TRUE(profile.CheckManager("{abcdef01-2222-4333-8444-555555555555}"));
  EXPECT_FALSE(profile.CheckManager("{ABCDEF02-2222-4333-8444-555555555555}"));

  TTetheringProfileInfo first = Remote({}, "{ABC}");
  first.ProfileText = "first";
  TTetheringProfileInfo second = Remote({}, "{abc}");
  second.ProfileText = "second";
  Manager->RemoteProfiles().Add(first);
  Manager->RemoteProfiles().Add(second);
  TTetheringProfileInfo found;
  // Of two remote profiles that differ only in case, the one added first is returned.
  ASSERT_TRUE(profile.FindProfile("{aBc}", found));
  EXPECT_EQ(found, first);
  EXPECT_FALSE(profile.FindProfile("{ABD}", found));
}

TEST_F(ProfileBase, CommandsTravelAsOneBlockEachUnderTheConnectionLock) {
  TTestProfile& profile = Attach("TestNet");
  const TTetheringProfileInfo remote = Remote();
  TTetheringConnection& connection = profile.GetConnectionTo(remote, "", "", true);
  TTestProtocol& protocol = Proto(connection);
  protocol.Incoming = {Bytes("RES_OKCON$1$")};
  bool lockedDuringSend = false;
  protocol.OnSend = [&] {
    // The probe runs on another thread because the sending thread itself holds the lock, and a
    // try_lock from that thread would not show it.
    lockedDuringSend = !std::async(std::launch::async, [&] {
                          const bool free = connection.Lock().try_lock();
                          if (free) connection.Lock().unlock();
                          return free;
                        }).get();
  };

  const TTetheringCommand reply =
      profile.SendCommandWithResponse(remote, TTetheringCommand("CON_PROFIL", 1, {"M", "P"}));
  EXPECT_TRUE(lockedDuringSend);
  // Each command travels as one block of its wire text, and the reply is decoded from the single
  // queued block.
  EXPECT_EQ(protocol.Sent, TBlocks{Bytes("CON_PROFIL$1$M#P")});
  EXPECT_EQ(reply.Command, "RES_OKCON");
  EXPECT_EQ(reply.Version, 1);
  EXPECT_TRUE(reply.Parameters.empty());
}

struct ReceiveCase {
  const char* label;
  TBlocks incoming;
  std::string command;
  int32_t version;
  std::vector<std::string> parameters;
  bool commError;
};

TEST_F(ProfileBase, ReceivedCommandOrError) {
  const ReceiveCase cases[] = {
      {"command", {Bytes("RES_OKCON$1$x")}, "RES_OKCON", 1, {"x"}, false},
      {"no version", {Bytes("RES_OKCON")}, "RES_OKCON", 0, {}, false},
      // "Error" carries the profile's own version, 5.
      {"bad version", {Bytes("RES_OKCON$one$")}, "Error", 5, {}, true},
      {"not UTF-8", {{'A', '$', '1', '$', 0xFF}}, "Error", 5, {}, true},
      {"nothing arrives", {}, "Error", 5, {}, true},
  };
  // Every case gets a new manager and profile, so the paired entry is fresh and CommErrorReported
  // reflects only this case.
  for (const ReceiveCase& c : cases) {
    TTestProfile& profile = Attach("TestNet");
    PairWithRemote();
    const TTetheringProfileInfo remote = Remote();
    TTetheringConnection& connection = profile.GetConnectionTo(remote, "", "", true);
    Proto(connection).Incoming.assign(c.incoming.begin(), c.incoming.end());

    // A failed receive throws nothing: it returns an "Error" command with the profile's version
    // and reports a comm error.
    const TTetheringCommand received = profile.ReceiveCommand(remote);
    EXPECT_EQ(received.Command, c.command) << c.label;
    EXPECT_EQ(received.Version, c.version) << c.label;
    EXPECT_EQ(received.Parameters, c.parameters) << c.label;
    EXPECT_EQ(CommErrorReported(), c.commError) << c.label;
  }
}

TEST_F(ProfileBase, SendFailureIsReportedNotRaised) {
  TTestProfile& profile = Attach("TestNet");
  PairWithRemote();
  const TTetheringProfileInfo remote = Remote();
  Proto(profile.GetConnectionTo(remote, "", "", true)).FailSend = true;
  // A failed send reports a comm error instead of throwing.
  EXPECT_NO_THROW(profile.SendCommand(remote, TTetheringCommand("CMD", 1)));
  EXPECT_TRUE(CommErrorReported());
}

TEST_F(ProfileBase, ConnectionWithoutProtocolSendsNothingAndReceivesError) {
  TTestProfile& profile = Attach("TestNet");
  PairWithRemote();
  // A connection built by hand has no protocol.
  TTetheringConnection bare("net$1", kTCP);
  profile.SendCommand(bare, TTetheringCommand("CMD", 1));
  const TTetheringCommand received = profile.ReceiveCommand(bare);
  EXPECT_EQ(received.Command, "Error");
  EXPECT_EQ(received.Version, 5);
  // Without a protocol nothing is reported, and the paired manager stays.
  EXPECT_FALSE(CommErrorReported());
}

}  // namespace
}  // namespace tether
