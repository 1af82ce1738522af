/*
 * Supplies a protocol that moves no data and a profile that, instead of tethering, appends each
 * call it gets to its Calls record under Calls.Lock, so tests of the manager core can read back
 * what was asked of it. The profile's constructor hands the base class two protocol and adapter
 * pairs and then registers the protocol factory under TestProtocolType. That registration is
 * process-wide and outlives each profile, so repeated registration from later instances is caught
 * and ignored.
 */
#include "tests/support/test_profile.h"

#include "tests/support/in_process_network.h"
#include "tether/exceptions.h"
#include "tether/manager/protocol_registry.h"
#include "tether/manager/tethering_adapter.h"

namespace tether::testing {
namespace {

// Every operation either succeeds or does nothing: Connect reports true, sends vanish, receives
// give empty data or false, and the protocol never reports itself connected.
class TTestProtocol : public TTetheringProtocol {
 public:
  using TTetheringProtocol::TTetheringProtocol;

  std::string GetProtocolType() const override { return std::string(TestProtocolType); }
  bool GetIsConnected() const override { return false; }
  void StopCommunication() override {}
  void StartCommunication() override {}
  bool Connect(TTetheringConnection&) override { return true; }
  void Disconnect() override {}
  // Hands back the manager's connection string unchanged, so no protocol-specific rewriting takes
  // place.
  std::string GetConnectionString(const std::string& ManagerConnectionString) override {
    return ManagerConnectionString;
  }

 protected:
  void DoSendData(const std::vector<uint8_t>&) override {}
  std::vector<uint8_t> DoReceiveData() override { return {}; }
  bool DoReceiveStream(TStream&) override { return false; }
  bool DoSendStream(TStream&) override { return false; }
};

std::unique_ptr<TTetheringProtocol> MakeTestProtocol(TTetheringAdapter* AnAdapter, bool AsClient) {
  return std::make_unique<TTestProtocol>(AnAdapter, AsClient);
}

// One pair per in-process adapter, both on the test protocol, so the profile is reachable through
// either adapter.
std::vector<TTetheringProtocolAdapterPair> TestPairs() {
  return {{std::string(TestProtocolType), std::string(InProcessAdapterA)},
          {std::string(TestProtocolType), std::string(InProcessAdapterB)}};
}

}  // namespace

// RegisterProtocol is a static, process-wide registry call; catching the tethering exception is
// what lets every test profile call this without failing after the first.
void RegisterTestProtocol() {
  try {
    TTetheringProtocols::RegisterProtocol(&MakeTestProtocol, std::string(TestProtocolType));
  } catch (const ETetheringException&) {
    // Registered by an earlier test.
  }
}

TTestProfile::TTestProfile(TComponent* AOwner) : TTetheringProfile(AOwner, TestPairs()) { RegisterTestProtocol(); }

// Records the profile and claims success without contacting anything; the protocol and adapter
// arguments are ignored.
bool TTestProfile::Connect(const TTetheringProfileInfo& AProfile, const std::string&, const std::string&) {
  std::scoped_lock lock(Calls.Lock);
  Calls.Connected.push_back(AProfile);
  return true;
}

// The record is appended in an inner scope so Calls.Lock, a plain non-recursive mutex, is already
// released when the base Disconnect runs.
void TTestProfile::Disconnect(const TTetheringProfileInfo& AProfile) {
  {
    std::scoped_lock lock(Calls.Lock);
    Calls.Disconnected.push_back(AProfile);
  }
  TTetheringProfile::Disconnect(AProfile);
}

// Keeps the notification and its data as a pair in arrival order.
void TTestProfile::Notify(const std::string& ANotification, const std::string& Data) {
  std::scoped_lock lock(Calls.Lock);
  Calls.Notifications.emplace_back(ANotification, Data);
}

void TTestProfile::DisconnectFromManager(const std::string& AManagerIdentifier) {
  std::scoped_lock lock(Calls.Lock);
  Calls.DisconnectedManagers.push_back(AManagerIdentifier);
}

}  // namespace tether::testing
