/*
 * Holds the transport-independent half of an adapter: listening through a communication thread,
 * manager discovery with a timed end, and building pair, unpair, notification and
 * profile-discovery commands. Each discovery start bumps a run counter under FTimersLock. A timer
 * whose captured run is no longer current does nothing, so only the latest discovery reports its
 * end. Stopped timers and discovery request threads go to FRetired rather than being destroyed at
 * once, and ReleaseThreads frees them after listening stops. The remaining methods forward results
 * from the communication thread to the manager, and each one does nothing or returns a negative or
 * empty value when no manager is set.
 */
#include "tether/manager/tethering_adapter.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/tethering_manager.h"
#include "tether/manager/tethering_profile.h"
#include "tether/manager/tethering_protocol.h"
#include "tether/platform/crypto_random.h"
#include "tether/platform/format.h"
#include "tether/platform/sha1.h"

namespace tether {
namespace {

// Sends one discovery request off the caller's thread.
class TRequestThread : public TThread {
 public:
  explicit TRequestThread(std::function<void()> AWork) : FWork(std::move(AWork)) {}
  // Joins a started thread, so the work, which captures the adapter, has finished before the
  // thread object is destroyed.
  ~TRequestThread() override {
    if (Started()) WaitFor();
  }

 protected:
  void Execute() override { FWork(); }

 private:
  std::function<void()> FWork;
};

}  // namespace

// Until the communication thread supplies a real value, the connection string is the empty-token
// placeholder.
TTetheringAdapter::TTetheringAdapter() : FAdapterConnectionString(EmptyToken) {}

TTetheringAdapter::~TTetheringAdapter() { ReleaseThreads(); }

// Listening stops first. Cancelling then bumps the run so any pending timer callback is ignored.
// Only then are the retired timers and request threads freed.
void TTetheringAdapter::ReleaseThreads() {
  StopListening();
  CancelManagersDiscovery();
  FRetired.FreeAll();
}

// --- Listening ---------------------------------------------------------------

bool TTetheringAdapter::StartListening() {
  // A second call does not start another thread; it only reports whether the existing one listens.
  if (FCommThread) return FCommThread->IsListening();
  FCommThread = DoCreateCommunicationThread();
  if (!FCommThread) return false;
  // The callback is set before Start so the thread can report the end of a profile discovery from
  // its first run.
  FCommThread->SetNotifyEndProfileDiscovery(
      [this](const TTetheringProfileInfoList* AProfiles) { EndProfilesTimerProc(AProfiles); });
  FCommThread->Start();
  // Waiting for initialisation makes the return value reflect the thread's attempt to listen
  // rather than a thread still starting.
  FCommThread->WaitCommThreadInitialization();
  return FCommThread->IsListening();
}

void TTetheringAdapter::StopListening() { DoStopListening(); }

void TTetheringAdapter::DoStopListening() {
  if (!FCommThread) return;
  // Join before the pointer changes: the thread reaches this adapter while it runs.
  FCommThread->Terminate();
  // A thread that was never started is not joined.
  if (FCommThread->Started()) FCommThread->WaitFor();
  FCommThread.reset();
}

bool TTetheringAdapter::IsListening() const { return FCommThread && FCommThread->IsListening(); }

std::string TTetheringAdapter::AdapterConnectionString() const {
  // The communication thread may set the string while other threads read it, so both sides take
  // the same lock.
  std::scoped_lock lock(FConnectionStringLock);
  return FAdapterConnectionString;
}

void TTetheringAdapter::SetLocalConnectionString(const std::string& AText) {
  // A real connection string, once learned, is never overwritten by an empty text or the
  // placeholder.
  if (AText.empty() || AText == EmptyToken) return;
  std::scoped_lock lock(FConnectionStringLock);
  FAdapterConnectionString = AText;
}

// --- Manager discovery -------------------------------------------------------

void TTetheringAdapter::StartManagersDiscovery(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                               const std::vector<std::string>& AProfileGroups,
                                               const std::vector<std::string>& AProfileTexts) {
  // Clearing first makes the result of this run hold only answers that arrive after it starts.
  FRemoteManagers.Clear();
  // The timer starts before the request is sent, so the end is reported Timeout ms after the start
  // even if the request fails.
  StartDiscoveryTimer(Timeout, &TTetheringAdapter::EndManagersTimer);
  RunDiscoveryRequest(Timeout, ATargetList, AProfileGroups, AProfileTexts);
}

void TTetheringAdapter::StartManagersDiscovery(const std::vector<std::string>& ATargetList) {
  // The overloads without a timeout take the concrete adapter's automatic one. Text targets are
  // split into a list first.
  StartManagersDiscovery(GetAutomaticTimeout(), ATargetList, {}, {});
}

void TTetheringAdapter::StartManagersDiscovery(const std::string& ATarget) {
  StartManagersDiscovery(GetAutomaticTimeout(), SplitTargets(ATarget), {}, {});
}

void TTetheringAdapter::StartManagersDiscovery(uint32_t Timeout, const std::string& ATarget) {
  StartManagersDiscovery(Timeout, SplitTargets(ATarget), {}, {});
}

void TTetheringAdapter::StartManagersAutoConnect(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                                 const std::vector<std::string>& AProfileGroups,
                                                 const std::vector<std::string>& AProfileTexts) {
  FRemoteManagers.Clear();
  // Discovery runs the same way, but its end goes to the auto-connect handler instead.
  StartDiscoveryTimer(Timeout, &TTetheringAdapter::AutoConnectEndManagersTimer);
  RunDiscoveryRequest(Timeout, ATargetList, AProfileGroups, AProfileTexts);
}

void TTetheringAdapter::CancelManagersDiscovery() {
  std::unique_ptr<TThreadTimer> timer;
  {
    std::scoped_lock lock(FTimersLock);
    // Bumping the run makes the cancelled timer's callback, if it fires now, see a stale run and
    // do nothing.
    ++FDiscoveryRun;
    timer = std::move(FTimerManager);
  }
  // The timer is stopped after the lock is released, because that timer's callback takes
  // FTimersLock in IsCurrentDiscovery.
  RetireTimer(std::move(timer));
}

void TTetheringAdapter::StartDiscoveryTimer(uint32_t Timeout, void (TTetheringAdapter::*AOnTimer)()) {
  std::unique_ptr<TThreadTimer> old;
  {
    std::scoped_lock lock(FTimersLock);
    // For example, run 5 is replaced by run 6; when the old timer later fires with 5, its callback
    // skips the handler.
    const uint64_t run = ++FDiscoveryRun;
    old = std::move(FTimerManager);
    auto onTimer = [this, run, AOnTimer](TObject*) {
      if (IsCurrentDiscovery(run)) (this->*AOnTimer)();
    };
    // The manager's timer factory is used when a manager is set, and a plain thread timer
    // otherwise.
    FTimerManager = FManager != nullptr ? FManager->GenerateTimer(Timeout, onTimer)
                                        : std::make_unique<TThreadTimer>(Timeout, onTimer);
    // Starting under the lock means a callback firing at once blocks in IsCurrentDiscovery until
    // FTimerManager and FDiscoveryRun are both set.
    FTimerManager->Start();
  }
  RetireTimer(std::move(old));
}

bool TTetheringAdapter::IsCurrentDiscovery(uint64_t ARun) const {
  std::scoped_lock lock(FTimersLock);
  return ARun == FDiscoveryRun;
}

void TTetheringAdapter::RunDiscoveryRequest(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                            const std::vector<std::string>& AProfileGroups,
                                            const std::vector<std::string>& AProfileTexts) {
  // The lambda copies the timeout and the three lists, so the thread does not depend on the
  // caller's arguments.
  auto request = std::make_unique<TRequestThread>([=, this] {
    try {
      DoDiscoverManagers(Timeout, ATargetList, AProfileGroups, AProfileTexts);
    } catch (const std::exception&) {
      // The end of the discovery is reported by its timer all the same.
    }
  });
  request->Start();
  // Keeping the request in FRetired lets ReleaseThreads wait for it before the adapter goes away.
  FRetired.Add(std::move(request));
}

void TTetheringAdapter::EndManagersTimer() {
  if (FManager != nullptr) FManager->DoEndManagersDiscovery(FRemoteManagers);
}

void TTetheringAdapter::AutoConnectEndManagersTimer() {
  // The manager receives a copy of the list rather than FRemoteManagers itself.
  const TTetheringManagerInfoList found(FRemoteManagers);
  if (FManager != nullptr) FManager->DoEndAutoConnectDiscover(found);
}

void TTetheringAdapter::RetireTimer(std::unique_ptr<TThreadTimer> ATimer) {
  // A null timer means none was running, so there is nothing to stop.
  if (ATimer) ATimer->Stop();
  // The timer is kept alive rather than destroyed here, since it may be the one whose callback is
  // running now.
  FRetired.Add(std::move(ATimer));
}

void TTetheringAdapter::AddManagerInfo(const std::string& AIdentifier, const std::string& AName,
                                       const std::string& AText, const std::string& AConnectionString,
                                       const std::string& ARemoteAdapters, int32_t AVersion) {
  // Turns the answer's connection string and the remote's adapter list into slot form for this
  // adapter type.
  const std::string connections =
      TTetheringManagerInfoHelper::CreateArrayString(AConnectionString, ARemoteAdapters, GetAdapterType());
  // The manager list is its own lock, and the communication thread adds answers to it
  // concurrently.
  std::scoped_lock lock(FRemoteManagers);
  const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteManagers, AIdentifier);
  // For a repeated identifier, only the connection slots are merged. The name, text, version and
  // adapters of the first answer stay.
  if (index >= 0) {
    TTetheringManagerInfo& known = FRemoteManagers[static_cast<std::size_t>(index)];
    known.ConnectionString = TTetheringManagerInfoHelper::MergeArrayString(known.ConnectionString, connections);
    return;
  }
  TTetheringManagerInfo info = MakeManagerInfo(AIdentifier, AName, AText, connections, AVersion);
  info.ManagerAdapters = ARemoteAdapters;
  FRemoteManagers.Add(std::move(info));
}

// --- Requests to one remote manager -----------------------------------------

std::string TTetheringAdapter::TargetConnection(const TTetheringManagerInfo& ARemoteManager) const {
  return TTetheringManagerInfoHelper::GetConnectionString(ARemoteManager, GetAdapterType());
}

void TTetheringAdapter::SendToConnection(const std::string& AConnection, const std::string& ACommand) {
  // Raises when not listening, naming the connection that could not be reached.
  if (!FCommThread) throw ETetheringException(Format(SNoAvailableConnections, {AConnection}));
  FCommThread->SendCommand(AConnection, ACommand);
}

std::vector<std::string> TTetheringAdapter::SplitTargets(const std::string& ATarget) {
  return TTetheringManagerInfoHelper::SplitArray(ATarget, ListSeparator);
}

TTetheringManagerInfo TTetheringAdapter::MakeManagerInfo(const std::string& AIdentifier, const std::string& AName,
                                                         const std::string& AText,
                                                         const std::string& AConnectionString, int32_t AVersion) {
  TTetheringManagerInfo info;
  info.ManagerIdentifier = AIdentifier;
  info.ManagerName = AName;
  info.ManagerText = AText;
  info.ConnectionString = AConnectionString;
  info.Version = AVersion;
  info.Adapter = this;
  return info;
}

std::vector<std::string> TTetheringAdapter::Identity() const {
  // Without a manager, three empty strings keep the command's field count unchanged.
  if (FManager == nullptr) return {"", "", ""};
  return {FManager->Identifier(), FManager->Name(), FManager->Text()};
}

void TTetheringAdapter::PairManager(const TTetheringManagerInfo& ARemoteManager) {
  const std::string connection = TargetConnection(ARemoteManager);
  if (!FCommThread) throw ETetheringException(Format(SNoAvailableConnections, {connection}));
  // State and manager id are set before sending so the remote's reply on that connection can be
  // matched to this request.
  FCommThread->SetState(connection, TPairingState::WaitingPairResponse);
  FCommThread->SetManagerId(connection, ARemoteManager.ManagerIdentifier);
  std::vector<std::string> params = Identity();
  params.push_back(connection);
  int32_t version = 0;
  // A remote with version 0 gets the short form with version 0. Any other remote also gets the
  // allowed adapters, and the command carries the remote's version.
  if (ARemoteManager.Version != 0) {
    params.push_back(FManager != nullptr ? FManager->AllowedAdapters() : std::string());
    version = ARemoteManager.Version;
  }
  SendToConnection(connection, FCommThread->CommandStr(CmdRequestPair, version, std::move(params)));
}

void TTetheringAdapter::UnPairManager(const TTetheringManagerInfo& ARemoteManager) {
  if (!FCommThread) return;
  try {
    // Even the unpair command is addressed with the remote's version.
    SendToConnection(TargetConnection(ARemoteManager),
                     FCommThread->CommandStr(CmdRequestUnPair, ARemoteManager.Version, Identity()));
  } catch (const std::exception&) {
    // The remote hears of it on its next command from us.
  }
}

void TTetheringAdapter::SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                                         const std::string& ANotification, const std::string& Data) {
  if (!FCommThread) return;
  SendToConnection(TargetConnection(AManager),
                   FCommThread->CommandStr(CmdNotification, AManager.Version, {AProfileId, ANotification, Data}));
}

void TTetheringAdapter::StartProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager, uint32_t Timeout) {
  if (!FCommThread) return;
  constexpr uint32_t BluetoothShortTimeoutMs = 6000;
  // Bluetooth timeouts under 6000 ms are doubled: 4000 becomes 8000, while 6000 stays 6000.
  if (GetAdapterType() == AdapterBluetooth && Timeout < BluetoothShortTimeoutMs) Timeout *= 2;
  const std::string connection = TargetConnection(ARemoteManager);
  // The timer exists before the request is sent, so an early reply finds it.
  FCommThread->CreateDiscoverProfilesTimer(connection, Timeout);
  SendToConnection(connection, FCommThread->CommandStr(CmdDiscoverProfiles, ARemoteManager.Version, {}));
}

void TTetheringAdapter::CancelProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager) {
  if (FCommThread) FCommThread->CancelDiscoverProfilesTimer(TargetConnection(ARemoteManager));
}

// --- What this side publishes ------------------------------------------------

std::string TTetheringAdapter::ProfilesInfo() const {
  // Without a manager, nothing is published.
  if (FManager == nullptr) return {};
  std::string list;
  for (const TTetheringProfile* profile : FManager->RegisteredProfiles()) {
    // Hidden profiles are left out of the published list.
    if (!profile->Visible()) continue;
    TTetheringProfileInfo info;
    info.ManagerIdentifier = FManager->Identifier();
    info.ProfileIdentifier = profile->Identifier();
    info.ProfileText = profile->Text();
    info.ProfileGroup = profile->Group();
    info.ProfileType = profile->GetProfileType();
    info.ProfileVersion = profile->Version();
    for (const auto& protocol : profile->Protocols()) {
      TTetheringAdapter* adapter = protocol->Adapter();
      // Each protocol contributes its type, its adapter's type and a connection string the
      // protocol derives from that adapter's connection string.
      info.AllowedConnections.push_back({protocol->GetProtocolType(), adapter->GetAdapterType(),
                                         protocol->GetConnectionString(adapter->AdapterConnectionString())});
    }
    list += info.ToString();
    list += ProfileListLineEnd;
  }
  return list;
}

std::string TTetheringAdapter::GetHash(const std::string& AText) { return Sha1Hex(AText); }

std::string TTetheringAdapter::GetRandomString(int ALength) {
  // A negative length yields an empty string.
  return RandomString(static_cast<std::size_t>(std::max(ALength, 0)), RandomStringAlphabet);
}

TStringList TTetheringAdapter::GetKnownManagers() const {
  return FManager != nullptr ? FManager->KnownManagers() : TStringList();
}

// --- Forwarders ----------------------------------------------------------------

void TTetheringAdapter::DoRequestManagerPassword(const std::string& ARemoteIdentifier, std::string& Password) {
  // Without a manager, Password is left as the caller passed it.
  if (FManager != nullptr) FManager->DoRequestManagerPassword(ARemoteIdentifier, Password);
}

bool TTetheringAdapter::CheckPassword(const std::string& APassword, const std::string& Seed) const {
  // Without a manager, every password and token check fails.
  return FManager != nullptr && FManager->CheckPassword(APassword, Seed);
}

bool TTetheringAdapter::CheckToken(const std::string& AManager, const std::string& Seed,
                                   const std::string& Token) const {
  return FManager != nullptr && FManager->CheckToken(AManager, Seed, Token);
}

std::string TTetheringAdapter::GenerateToken(const std::string& AManager, const std::string& Seed) const {
  return FManager != nullptr ? FManager->GenerateToken(AManager, Seed) : std::string();
}

void TTetheringAdapter::SaveTokenFromLocal(const std::string& AManager, const std::string& Seed) {
  if (FManager != nullptr) FManager->SaveTokenFromLocal(AManager, Seed);
}

void TTetheringAdapter::SaveTokenFromRemote(const std::string& AManager, const std::string& Seed) {
  if (FManager != nullptr) FManager->SaveTokenFromRemote(AManager, Seed);
}

TTetheringManagerInfo TTetheringAdapter::PairedInfo(const std::string& AIdentifier, const std::string& AName,
                                                    const std::string& AText, const std::string& AConnectionString,
                                                    int32_t AVersion) {
  TTetheringManagerInfo info;
  {
    std::scoped_lock lock(FRemoteManagers);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(FRemoteManagers, AIdentifier);
    // For a manager already known, the new connection string is added to its stored record.
    // Adapter is set to this adapter on the returned copy only, so the stored record keeps its
    // own.
    if (index >= 0) {
      info = FRemoteManagers[static_cast<std::size_t>(index)];
      TTetheringManagerInfoHelper::AddConnectionString(info, AConnectionString, GetAdapterType());
      FRemoteManagers[static_cast<std::size_t>(index)] = info;
      info.Adapter = this;
      return info;
    }
  }
  info = MakeManagerInfo(AIdentifier, AName, AText, AConnectionString, AVersion);
  // For an unknown manager, the record lists only this adapter's type as its adapters and is not
  // added to FRemoteManagers.
  info.ManagerAdapters = GetAdapterType();
  return info;
}

void TTetheringAdapter::DoPairedToRemote(const std::string& AIdentifier, const std::string& AName,
                                         const std::string& AText, const std::string& AConnectionString,
                                         int32_t AVersion) {
  const TTetheringManagerInfo info = PairedInfo(AIdentifier, AName, AText, AConnectionString, AVersion);
  if (FManager != nullptr) FManager->DoPairedToRemote(info);
}

void TTetheringAdapter::DoPairedFromLocal(const std::string& AIdentifier, const std::string& AName,
                                          const std::string& AText, const std::string& AConnectionString,
                                          int32_t AVersion) {
  const TTetheringManagerInfo info = PairedInfo(AIdentifier, AName, AText, AConnectionString, AVersion);
  if (FManager != nullptr) FManager->DoPairedFromLocal(info);
}

void TTetheringAdapter::DoAuthErrorFromLocal(const std::string& AManagerIdentifier) {
  if (FManager != nullptr) FManager->DoAuthErrorFromLocal(AManagerIdentifier);
}

void TTetheringAdapter::DoAuthErrorFromRemote(const std::string& AManagerIdentifier) {
  if (FManager != nullptr) FManager->DoAuthErrorFromRemote(AManagerIdentifier);
}

void TTetheringAdapter::DoLaunchNotification(const std::string& AProfileId, const std::string& ANotification,
                                             const std::string& Data) {
  // A launched notification reaches the manager as a requested notification.
  if (FManager != nullptr) FManager->DoRequestedNotification(AProfileId, ANotification, Data);
}

void TTetheringAdapter::DoNewManager(const TTetheringManagerInfo& AManagerInfo) {
  if (FManager != nullptr) FManager->DoNewManager(AManagerInfo);
}

void TTetheringAdapter::DoUnPairManager(const TTetheringManagerInfo& AManagerInfo) {
  if (FManager != nullptr) FManager->DoUnPairManager(AManagerInfo);
}

void TTetheringAdapter::DoRemoteManagerShutdown(const std::string& AManagerIdentifier) {
  if (FManager != nullptr) FManager->DoRemoteManagerShutdown(AManagerIdentifier);
}

void TTetheringAdapter::EndProfilesTimerProc(const TTetheringProfileInfoList* AProfiles) {
  if (FManager != nullptr) FManager->DoEndProfilesDiscovery(AProfiles);
}

}  // namespace tether
