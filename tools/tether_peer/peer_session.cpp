/*
 * Builds one tethering manager with a silent profile, an optional password and optional file
 * storage, then drives it on the main thread. The constructor only configures the manager, and
 * Start attaches the profile and insists that some adapter listens. Every wait goes through
 * ServeUntil, which pumps in short slices until a predicate holds, a deadline passes or a stop
 * signal arrives. WaitForAddresses runs that loop to report adapters as they learn their own
 * address. The destructor clears the handlers before freeing the manager, so events raised during
 * teardown reach no handler.
 */
#include "tools/tether_peer/peer_session.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "tether/manager/adapter_registry.h"
#include "tether/platform/main_thread.h"
#include "tools/tether_peer/file_storage.h"
#include "tools/tether_peer/peer_options.h"
#include "tools/tether_peer/peer_output.h"

namespace tether::peer {
namespace {

using TClock = std::chrono::steady_clock;

// Own-address learning takes one datagram's round trip; a host whose
// announcement never comes back is reported with what it has after this.
constexpr uint32_t kAddressWaitMs = 3000;
// Each pump waits at most this long, so a stop signal or a deadline is noticed within about 50 ms.
constexpr uint32_t kPumpSliceMs = 50;

void ClearEvents(TTetheringManager& AManager) {
  AManager.OnEndManagersDiscovery = nullptr;
  AManager.OnEndProfilesDiscovery = nullptr;
  AManager.OnEndAutoConnect = nullptr;
  AManager.OnRequestManagerPassword = nullptr;
  AManager.OnPairedToRemote = nullptr;
  AManager.OnPairedFromLocal = nullptr;
  AManager.OnAuthErrorFromLocal = nullptr;
  AManager.OnAuthErrorFromRemote = nullptr;
  AManager.OnNewManager = nullptr;
  AManager.OnUnPairManager = nullptr;
  AManager.OnRemoteManagerShutdown = nullptr;
  AManager.OnError = nullptr;
  AManager.OnCommError = nullptr;
}

}  // namespace

bool HasLearntAddress(const TTetheringAdapter& AnAdapter) {
  const std::string connection = AnAdapter.AdapterConnectionString();
  // An empty string, or one that begins with this prefix, counts as not learnt; rfind from
  // position 0 can only match at the start.
  return !connection.empty() && connection.rfind("EMPTYTOKEN", 0) != 0;
}

TPeerSession::TPeerSession(const TPeerSettings& ASettings, const TSignalWatch& ASignals) : FSignals(ASignals) {
  CheckAdapters(ASettings.Adapters, TTetheringAdapters::GetAdapterTypes());
  std::string password = ReadPassword(ASettings.PasswordFile);
  // The shared_ptr lets the copyable handler carry the storage and hand it over once; after that
  // move, the inner pointer is null.
  auto storage = std::make_shared<std::unique_ptr<TTetheringCustomStorage>>();
  if (!ASettings.StoragePath.empty()) *storage = std::make_unique<TFileStorage>(ASettings.StoragePath);

  FProfile = std::make_unique<TSilentProfile>();
  FManager = std::make_unique<TTetheringManager>();
  FManager->SetName(ASettings.Name);
  if (!ASettings.Text.empty()) FManager->SetText(ASettings.Text);
  FManager->SetPassword(std::move(password));
  FManager->SetAllowedAdapters(ASettings.Adapters);
  // Without a storage path no handler is installed, so the manager is handed no storage.
  if (*storage) {
    // The manager owns what it is given; it asks when it makes its identifier.
    FManager->OnRequestStorage = [storage](TObject*, std::unique_ptr<TTetheringCustomStorage>& AStorage) {
      AStorage = std::move(*storage);
    };
  }
  FManager->OnError = [](TObject*, TObject* AData, TTetheringError) {
    // When the error data is not an adapter, the message names "?" instead of an adapter type.
    const auto* adapter = dynamic_cast<TTetheringAdapter*>(AData);
    Complain("the adapter " + (adapter != nullptr ? adapter->GetAdapterType() : std::string("?")) +
             " could not start listening");
  };
}

TPeerSession::~TPeerSession() {
  ClearEvents(*FManager);
  // The manager is freed while the profile it was given still exists.
  FManager.reset();
  FProfile.reset();
}

void TPeerSession::Start() {
  FProfile->SetManager(FManager.get());
  // The profile must be attached first, because attaching it is what brings the adapters up.
  if (ListeningAdapters().empty()) {
    throw EPeerError("no adapter could listen (adapters: " + FManager->AllowedAdapters() + ")", ExitFailure);
  }
}

std::vector<TTetheringAdapter*> TPeerSession::ListeningAdapters() const {
  std::vector<TTetheringAdapter*> listening;
  for (const auto& adapter : FManager->Adapters()) {
    if (adapter->IsListening()) listening.push_back(adapter.get());
  }
  return listening;
}

void TPeerSession::WaitForAddresses(const std::function<void(TTetheringAdapter&)>& AReady) {
  std::vector<TTetheringAdapter*> waiting = ListeningAdapters();
  const auto reportLearnt = [&] {
    // Each adapter that has learnt its address is reported and removed in the same pass, so AReady
    // runs once for it; the rest stay for the final loop.
    std::erase_if(waiting, [&](TTetheringAdapter* adapter) {
      if (!HasLearntAddress(*adapter)) return false;
      AReady(*adapter);
      return true;
    });
    return waiting.empty();
  };
  ServeUntil(reportLearnt, kAddressWaitMs);
  // Adapters still waiting after the timeout or a stop are reported with whatever connection
  // string they have.
  for (TTetheringAdapter* adapter : waiting) AReady(*adapter);
}

bool TPeerSession::ServeUntil(const std::function<bool()>& ADone, uint32_t ATimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (!ADone()) {
    // With a 3000 ms deadline, the loop pumps 50 ms slices until only 30 ms are left, then one 30
    // ms slice; when nothing is left it returns false.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    // ADone is tested before the stop check, so a predicate that already holds returns true even
    // after a signal.
    if (left <= 0 || Stopped()) return false;
    CheckSynchronize(static_cast<uint32_t>(std::min<long long>(left, kPumpSliceMs)));
  }
  return true;
}

void TPeerSession::ServeUntilStopped() {
  while (!Stopped()) CheckSynchronize(kPumpSliceMs);
}

}  // namespace tether::peer
