/*
 * Tests three static registries that map a type name to a factory, covering adapters, protocols
 * and profiles, using fakes that do nothing beyond what the checks need. Every test unregisters
 * what it registered, so registrations from one test do not leak into the next. Registering an
 * adapter name twice keeps the first factory, while registering a protocol name twice throws
 * ETetheringException. Profiles also keep a list of protocol-adapter pairs separate from the type
 * itself, so the pairs survive unregistering and re-registering the type. Error messages name the
 * type in quotes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tether/exceptions.h"
#include "tether/manager/adapter_registry.h"
#include "tether/manager/profile_registry.h"
#include "tether/manager/protocol_registry.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_profile.h"
#include "tether/manager/tethering_protocol.h"
#include "tests/support/fake_adapter.h"

namespace tether {
namespace {

using testing::TFakeAdapter;

// The two factories report different adapter types, so the test can tell which one a name resolves
// to.
std::unique_ptr<TTetheringAdapter> CreateFirst() { return std::make_unique<TFakeAdapter>("First", false); }
std::unique_ptr<TTetheringAdapter> CreateSecond() { return std::make_unique<TFakeAdapter>("Second", false); }

// Starting and stopping communication only flips Communicating, so a test can see whether
// GetProtocolInstance started the protocol. Connect always fails, and the send and receive
// overrides do nothing.
class TFakeProtocol : public TTetheringProtocol {
 public:
  using TTetheringProtocol::TTetheringProtocol;
  std::string GetProtocolType() const override { return "FakeTCP"; }
  bool GetIsConnected() const override { return false; }
  void StopCommunication() override { Communicating = false; }
  void StartCommunication() override { Communicating = true; }
  bool Connect(TTetheringConnection&) override { return false; }
  void Disconnect() override {}
  std::string GetConnectionString(const std::string& ManagerConnectionString) override {
    return ManagerConnectionString;
  }
  bool Communicating = false;

  static std::unique_ptr<TTetheringProtocol> CreateInstance(TTetheringAdapter* AnAdapter, bool AsClient) {
    return std::make_unique<TFakeProtocol>(AnAdapter, AsClient);
  }
  // Always returns null, to show that GetProtocolInstance passes null through even for a listening
  // adapter.
  static std::unique_ptr<TTetheringProtocol> CreateNone(TTetheringAdapter*, bool) { return nullptr; }

 protected:
  void DoSendData(const std::vector<uint8_t>&) override {}
  std::vector<uint8_t> DoReceiveData() override { return {}; }
  bool DoReceiveStream(TStream&) override { return false; }
  bool DoSendStream(TStream&) override { return false; }
};

// Built without a manager; CreateInstance ignores the manager it is given.
class TFakeProfile : public TTetheringProfile {
 public:
  TFakeProfile() : TTetheringProfile(nullptr) {}
  std::string GetProfileType() const override { return "FAKE"; }
  bool Connect(const TTetheringProfileInfo&, const std::string&, const std::string&) override { return false; }
  void Notify(const std::string&, const std::string&) override {}
  void DisconnectFromManager(const std::string&) override {}
  static std::unique_ptr<TTetheringProfile> CreateInstance(TTetheringManager*) {
    return std::make_unique<TFakeProfile>();
  }

 protected:
  void DoIncomingData(TTetheringProtocol*, const std::vector<uint8_t>&) override {}
};

// Returns the message of the ETetheringException that the action throws, or "(no exception)" when
// it throws nothing. Other exception types pass through to the caller.
std::string ExceptionMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETetheringException& error) {
    return error.what();
  }
  return "(no exception)";
}

TEST(AdapterRegistry, FirstClassStaysAndNamesAreCaseSensitive) {
  TTetheringAdapters::RegisterAdapter(&CreateFirst, "FakeNet");
  // The second registration under the same name is ignored without an error, so lookups still
  // build "First".
  TTetheringAdapters::RegisterAdapter(&CreateSecond, "FakeNet");

  auto adapter = TTetheringAdapters::GetAdapterInstance("FakeNet");
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetAdapterType(), "First");
  EXPECT_EQ(TTetheringAdapters::GetAdapterInstance("fakenet"), nullptr);
  const auto types = TTetheringAdapters::GetAdapterTypes();
  // The name is listed only once even though it was registered twice.
  EXPECT_EQ(std::count(types.begin(), types.end(), "FakeNet"), 1);

  TTetheringAdapters::UnRegisterAdapter("FakeNet");
  TTetheringAdapters::UnRegisterAdapter("FakeNet");  // absent: ignored
  EXPECT_EQ(TTetheringAdapters::GetAdapterInstance("FakeNet"), nullptr);
}

TEST(ProtocolRegistry, DuplicateNameFailsAndUnknownTypeGivesNone) {
  TTetheringProtocols::RegisterProtocol(&TFakeProtocol::CreateInstance, "FakeTCP");
  // Unlike the adapter registry, a duplicate protocol name throws.
  EXPECT_THROW(TTetheringProtocols::RegisterProtocol(&TFakeProtocol::CreateInstance, "FakeTCP"),
               ETetheringException);
  TFakeAdapter adapter("First", false);
  // An unknown type gives null, and the name counts as unknown again after it is unregistered.
  EXPECT_EQ(TTetheringProtocols::GetProtocolInstance(nullptr, "Unknown", &adapter, true), nullptr);
  TTetheringProtocols::UnRegisterProtocol("FakeTCP");
  EXPECT_EQ(TTetheringProtocols::GetProtocolInstance(nullptr, "FakeTCP", &adapter, true), nullptr);
}

TEST(ProtocolRegistry, InstanceCarriesProfileAndTransformsAndStartsOnlyOnAListeningAdapter) {
  TTetheringProtocols::RegisterProtocol(&TFakeProtocol::CreateInstance, "FakeTCP");
  TTetheringProtocols::RegisterProtocol(&TFakeProtocol::CreateNone, "NoneTCP");
  TFakeProfile profile;
  // This handler reverses the bytes, so the call below can tell that the protocol holds this exact
  // handler.
  profile.OnBeforeSendData = [](TObject*, const std::vector<uint8_t>& data) {
    return std::vector<uint8_t>(data.rbegin(), data.rend());
  };
  profile.OnAfterReceiveStream = [](TObject*, TStream&, TStream&) {};
  TFakeAdapter adapter("First", false);

  // The adapter is not listening, so the instance is built but StartCommunication is not called.
  auto idle = TTetheringProtocols::GetProtocolInstance(&profile, "FakeTCP", &adapter, true);
  ASSERT_NE(idle, nullptr);
  auto& idle_protocol = static_cast<TFakeProtocol&>(*idle);
  EXPECT_FALSE(idle_protocol.Communicating);
  EXPECT_TRUE(idle_protocol.AsClient());
  EXPECT_EQ(idle_protocol.Adapter(), &adapter);
  EXPECT_EQ(idle_protocol.Profile(), &profile);
  ASSERT_TRUE(idle_protocol.OnBeforeSendData);
  EXPECT_EQ(idle_protocol.OnBeforeSendData(nullptr, {1, 2, 3}), (std::vector<uint8_t>{3, 2, 1}));
  EXPECT_TRUE(idle_protocol.OnAfterReceiveStream);
  // A handler left unset on the profile stays empty on the protocol.
  EXPECT_FALSE(idle_protocol.OnAfterReceiveData);

  TFakeAdapter listening("First", true);
  ASSERT_TRUE(listening.StartListening());
  // Once the adapter is listening, the new instance has already been started.
  auto started = TTetheringProtocols::GetProtocolInstance(&profile, "FakeTCP", &listening, false);
  ASSERT_NE(started, nullptr);
  EXPECT_TRUE(static_cast<TFakeProtocol&>(*started).Communicating);
  EXPECT_EQ(TTetheringProtocols::GetProtocolInstance(&profile, "NoneTCP", &listening, false), nullptr);

  TTetheringProtocols::UnRegisterProtocol("FakeTCP");
  TTetheringProtocols::UnRegisterProtocol("NoneTCP");
}

// SetUp registers FAKE for each test. TearDown removes both pairs that any test may add and then
// the type; this depends on removing an absent pair being harmless, because some tests add no
// pairs.
class ProfileRegistry : public ::testing::Test {
 protected:
  void SetUp() override { TTetheringProfiles::RegisterProfile(&TFakeProfile::CreateInstance, "FAKE"); }
  void TearDown() override {
    TTetheringProfiles::UnRegisterProfileProtocolAdapter("FAKE", "TCP", "Network");
    TTetheringProfiles::UnRegisterProfileProtocolAdapter("FAKE", "TCP", "Bluetooth");
    TTetheringProfiles::UnRegisterProfile("FAKE");
  }
};

TEST_F(ProfileRegistry, RegistrationErrorsCarryTheTypeName) {
  EXPECT_EQ(ExceptionMessage([] { TTetheringProfiles::RegisterProfile(&TFakeProfile::CreateInstance, "FAKE"); }),
            "Profile \"FAKE\" is already registered");
  EXPECT_EQ(ExceptionMessage([] { TTetheringProfiles::RegisterProfileProtocolAdapter("NOPE", "TCP", "Network"); }),
            "Profile \"NOPE\" is not registered");
  EXPECT_EQ(ExceptionMessage([] { TTetheringProfiles::GetProfileProtocolAdapters("NOPE"); }),
            "Profile \"NOPE\" is not registered");
  // A registered profile with no pairs also throws when its pairs are requested.
  EXPECT_EQ(ExceptionMessage([] { TTetheringProfiles::GetProfileProtocolAdapters("FAKE"); }),
            "Profile \"FAKE\" without registered protocol-adapters");
}

TEST_F(ProfileRegistry, PairsKeepRegistrationOrderAndUnregisterRemovesEveryCopy) {
  TTetheringProfiles::RegisterProfileProtocolAdapter("FAKE", "TCP", "Network");
  TTetheringProfiles::RegisterProfileProtocolAdapter("FAKE", "TCP", "Bluetooth");
  TTetheringProfiles::RegisterProfileProtocolAdapter("FAKE", "TCP", "Network");
  EXPECT_EQ(TTetheringProfiles::GetProfileProtocolAdapters("FAKE"),
            (std::vector<TTetheringProtocolAdapterPair>{{"TCP", "Network"}, {"TCP", "Bluetooth"}, {"TCP", "Network"}}));

  TTetheringProfiles::UnRegisterProfileProtocolAdapter("FAKE", "TCP", "Network");
  // A single unregister call removes both copies of the "TCP"/"Network" pair.
  EXPECT_EQ(TTetheringProfiles::GetProfileProtocolAdapters("FAKE"),
            (std::vector<TTetheringProtocolAdapterPair>{{"TCP", "Bluetooth"}}));

  TTetheringProfiles::UnRegisterProfileProtocolAdapter("FAKE", "TCP", "Bluetooth");
  EXPECT_EQ(ExceptionMessage([] { TTetheringProfiles::GetProfileProtocolAdapters("FAKE"); }),
            "Profile \"FAKE\" without registered protocol-adapters");
}

TEST_F(ProfileRegistry, UnregisteringTheTypeKeepsItsPairs) {
  TTetheringProfiles::RegisterProfileProtocolAdapter("FAKE", "TCP", "Network");
  EXPECT_NE(TTetheringProfiles::GetProfileInstance("FAKE", nullptr), nullptr);
  TTetheringProfiles::UnRegisterProfile("FAKE");
  // After the type is unregistered, no instance is built, but its pairs are still there when the
  // type is registered again.
  EXPECT_EQ(TTetheringProfiles::GetProfileInstance("FAKE", nullptr), nullptr);
  TTetheringProfiles::RegisterProfile(&TFakeProfile::CreateInstance, "FAKE");
  EXPECT_EQ(TTetheringProfiles::GetProfileProtocolAdapters("FAKE"),
            (std::vector<TTetheringProtocolAdapterPair>{{"TCP", "Network"}}));
}

}  // namespace
}  // namespace tether
