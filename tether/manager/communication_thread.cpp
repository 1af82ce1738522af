/*
 * Runs the manager pairing protocol for one adapter. Each incoming command is decoded, and the
 * connection string it names selects a record of pairing state, manager id, agreed version,
 * challenge string and profile-list timer. The connection's state then picks a handler, which may
 * change the state, report to the adapter or manager, and set an answer that HandleIncoming sends
 * back. The records are guarded by FNetworkInfoLock, and reports that may raise events run outside
 * it. Replaced or destroyed profile-list timers are stopped and kept in FRetiredTimers until the
 * destructor frees them.
 */
#include "tether/manager/communication_thread.h"

#include <algorithm>
#include <utility>

#include "tether/consts.h"
#include "tether/manager/manager_info_helper.h"
#include "tether/manager/secret_mask.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/format.h"

namespace tether {

std::string_view PairingStateName(TPairingState AState) {
  switch (AState) {
    case TPairingState::Waiting: return PairingStateWaiting;
    case TPairingState::WaitingPairResponse: return PairingStateWaitingPairResponse;
    case TPairingState::Paired: return PairingStatePaired;
    case TPairingState::WaitingPassword: return PairingStateWaitingPassword;
  }
  // Reached only for a value outside the four enumerators, which is then logged as Waiting.
  return PairingStateWaiting;
}

// One command on its way through ProcessResponse.
struct TTetheringManagerCommunicationThread::TCommandContext {
  // The raw text, kept so that ProcessCommandAgain can decode it a second time.
  const std::string& Data;
  TTetheringManagerCommand Command;
  // Connection and Result refer to the caller's strings, so the handlers write straight into them.
  std::string& Connection;
  std::string& Result;
  int32_t Version = 0;  // the working version V of the connection

  // One-based: Param(1) is Params[0]. A missing parameter throws std::out_of_range, which
  // HandleIncoming catches.
  const std::string& Param(std::size_t AIndex) const { return Command.Params.at(AIndex - 1); }
  bool Is(std::string_view AWord) const { return Command.CommandText == AWord; }
};

TTetheringManagerCommunicationThread::TTetheringManagerCommunicationThread(TTetheringAdapter* AnAdapter)
    : FAdapter(AnAdapter) {}

TTetheringManagerCommunicationThread::~TTetheringManagerCommunicationThread() {
  // The thread is joined before the timers are freed, so no handler can create or retire a timer
  // while they are being destroyed.
  StopThread();
  FRetiredTimers.FreeAll();
  FNetworkInfo.clear();  // joins the timers still running
}

void TTetheringManagerCommunicationThread::StopThread() {
  Terminate();
  // A thread that never started has nothing to join.
  if (Started()) WaitFor();
}

// The empty item makes the queue non-empty, so a consumer in WaitCommand returns at once and sees
// Terminated; ProcessResponse ignores empty data.
void TTetheringManagerCommunicationThread::TerminatedSet() { FCommandQueue.Enqueue(std::string()); }

// --- Per-connection memory -------------------------------------------------

TNetworkInfo& TTetheringManagerCommunicationThread::NetworkInfo(const std::string& AConnection) {
  // operator[] adds a record for any connection not seen before, so every getter creates one as a
  // side effect; callers must hold FNetworkInfoLock.
  std::unique_ptr<TNetworkInfo>& entry = FNetworkInfo[AConnection];
  if (!entry) entry = std::make_unique<TNetworkInfo>();
  return *entry;
}

TPairingState TTetheringManagerCommunicationThread::GetState(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  return NetworkInfo(AConnection).State;
}

void TTetheringManagerCommunicationThread::SetState(const std::string& AConnection, TPairingState AState) {
  std::string managerId;
  bool leavesPairing = false;
  {
    std::scoped_lock lock(FNetworkInfoLock);
    const TNetworkInfo& info = NetworkInfo(AConnection);
    // True only for a change from another state to Waiting; setting Waiting again does not count.
    leavesPairing = AState == TPairingState::Waiting && info.State != TPairingState::Waiting;
    managerId = info.ManagerId;
  }
  TTetheringManager* manager = FAdapter->Manager();
  // Outside the lock: ending an auto-connect raises an event.
  if (leavesPairing && manager != nullptr && manager->AutoConnecting()) manager->AutoConnectManagerDone(managerId);
  // The state is written after the report, so a handler of AutoConnectManagerDone still reads the
  // old state.
  std::scoped_lock lock(FNetworkInfoLock);
  NetworkInfo(AConnection).State = AState;
}

void TTetheringManagerCommunicationThread::SetManagerId(const std::string& AConnection,
                                                        const std::string& AManagerId) {
  std::scoped_lock lock(FNetworkInfoLock);
  NetworkInfo(AConnection).ManagerId = AManagerId;
}

std::string TTetheringManagerCommunicationThread::GetManagerId(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  return NetworkInfo(AConnection).ManagerId;
}

int32_t TTetheringManagerCommunicationThread::GetManagerVersion(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  return NetworkInfo(AConnection).ManagerVersion;
}

void TTetheringManagerCommunicationThread::SetManagerVersion(const std::string& AConnection, int32_t AVersion) {
  std::scoped_lock lock(FNetworkInfoLock);
  NetworkInfo(AConnection).ManagerVersion = AVersion;
}

bool TTetheringManagerCommunicationThread::FindConnectionByManager(const std::string& AManagerId,
                                                                   std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  // When one manager id is recorded on several connections, the first in the map's sorted key
  // order wins.
  for (const auto& [connection, info] : FNetworkInfo) {
    if (info->ManagerId == AManagerId) {
      AConnection = connection;
      return true;
    }
  }
  return false;
}

std::string TTetheringManagerCommunicationThread::GenerateRandomString(const std::string& AConnection) {
  // The string is generated outside the lock, and only storing it is locked.
  std::string random = TTetheringAdapter::GetRandomString(RandomStringLength);
  std::scoped_lock lock(FNetworkInfoLock);
  NetworkInfo(AConnection).RandomString = random;
  return random;
}

std::string TTetheringManagerCommunicationThread::GetRandomString(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  return NetworkInfo(AConnection).RandomString;
}

// The base version answers EmptyToken for every connection and ignores the argument.
std::string TTetheringManagerCommunicationThread::GetRemoteConnectionString(const std::string&) const {
  return std::string(EmptyToken);
}

int32_t TTetheringManagerCommunicationThread::AgreeVersion(const std::string& AConnection, int32_t ACommandVersion) {
  // Both sides settle on the lower version: a peer offering 0 against an own version of 1 gives 0.
  // Without a manager, ManagerVersion stands in as the own version.
  const int32_t own = FAdapter->Manager() != nullptr ? FAdapter->Manager()->Version() : ManagerVersion;
  const int32_t agreed = std::min(ACommandVersion, own);
  std::scoped_lock lock(FNetworkInfoLock);
  NetworkInfo(AConnection).ManagerVersion = agreed;
  return agreed;
}

// --- Profile-list timers ---------------------------------------------------

void TTetheringManagerCommunicationThread::CreateDiscoverProfilesTimer(const std::string& AConnection,
                                                                       uint32_t Timeout) {
  std::unique_ptr<TThreadTimer> old;
  {
    std::scoped_lock lock(FNetworkInfoLock);
    const auto found = FNetworkInfo.find(AConnection);
    // No timer is created for a connection without a record.
    if (found == FNetworkInfo.end()) return;
    old = std::move(found->second->EndProfilesTimer);
    TTetheringAdapter* adapter = FAdapter;
    found->second->EndProfilesTimer =
        std::make_unique<TThreadTimer>(Timeout, [adapter](TObject*) { adapter->EndProfilesTimerProc(nullptr); });
    found->second->EndProfilesTimer->Start();
  }
  // The old timer is retired after the lock is released.
  RetireTimer(std::move(old));
}

std::unique_ptr<TThreadTimer> TTetheringManagerCommunicationThread::TakeTimer(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  const auto found = FNetworkInfo.find(AConnection);
  // Null for an unknown connection or when no timer exists; RetireTimer accepts null.
  if (found == FNetworkInfo.end()) return nullptr;
  return std::move(found->second->EndProfilesTimer);
}

void TTetheringManagerCommunicationThread::DestroyDiscoverProfilesTimer(const std::string& AConnection) {
  RetireTimer(TakeTimer(AConnection));
}

void TTetheringManagerCommunicationThread::CancelDiscoverProfilesTimer(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  const auto found = FNetworkInfo.find(AConnection);
  // Cancel keeps the timer, but IsDiscoveringProfiles reports false from then on, so a list
  // arriving late is dropped.
  if (found != FNetworkInfo.end() && found->second->EndProfilesTimer) found->second->EndProfilesTimer->Cancel();
}

bool TTetheringManagerCommunicationThread::IsDiscoveringProfiles(const std::string& AConnection) {
  std::scoped_lock lock(FNetworkInfoLock);
  const auto found = FNetworkInfo.find(AConnection);
  return found != FNetworkInfo.end() && found->second->EndProfilesTimer &&
         !found->second->EndProfilesTimer->Cancelled();
}

void TTetheringManagerCommunicationThread::RetireTimer(std::unique_ptr<TThreadTimer> ATimer) {
  if (ATimer) ATimer->Stop();
  // Stopped timers are kept rather than destroyed until the destructor calls FreeAll.
  FRetiredTimers.Add(std::move(ATimer));
}

void TTetheringManagerCommunicationThread::AddProfiles(const std::string&, const std::string& AData) {
  // Without a handler, the list is dropped without being parsed.
  if (!FNotifyEndProfileDiscovery) return;
  TTetheringProfileInfoList profiles;
  // Each line becomes one profile info, so "a\nb" yields two entries.
  for (const std::string& line : TTetheringManagerCommand::Split(AData, ProfileListLineEnd)) {
    TTetheringProfileInfo info;
    info.FromString(line);
    profiles.Add(std::move(info));
  }
  FNotifyEndProfileDiscovery(&profiles);
}

// --- Sending ---------------------------------------------------------------

std::string TTetheringManagerCommunicationThread::CommandStr(std::string_view ACommand, int32_t AVersion,
                                                             std::vector<std::string> AParams) const {
  // Every command carries the adapter's own connection string and the given version.
  return TTetheringManagerCommand::Create(std::string(ACommand), FAdapter->AdapterConnectionString(), AVersion,
                                         std::move(AParams))
      .ToString();
}

TTetheringManagerInfo TTetheringManagerCommunicationThread::CreateManagerInfo(
    const std::string& AIdentifier, const std::string& AName, const std::string& AText,
    const std::string& AConnectionString, int32_t AVersion) const {
  return FAdapter->MakeManagerInfo(AIdentifier, AName, AText, AConnectionString, AVersion);
}

void TTetheringManagerCommunicationThread::SendCommand(const std::string& AConnection, const std::string& AData) {
  const TTetheringManager* manager = FAdapter->Manager();
  // With no manager, or a disabled one, the answer is dropped without notice.
  if (manager == nullptr || !manager->Enabled()) return;
  DoSendCommand(AConnection, AData);
}

void TTetheringManagerCommunicationThread::LogSend(const std::string& AConnection, const std::string& AText) {
  if (!TTetheringLog::IsLoggingItem(TTetheringLogItem::Adapter)) return;
  TTetheringLog::Log(Format(LogCommSend, {AConnection, std::string(PairingStateName(GetState(AConnection))),
                                          MaskCommandSecrets(AText)}));
}

void TTetheringManagerCommunicationThread::HandleIncoming(const std::string& ARemoteConnectionString,
                                                          const std::string& AData) {
  try {
    // The copy is needed because ProcessResponse replaces it with the connection string decoded
    // from the command, and the answer goes to that decoded address.
    std::string remote = ARemoteConnectionString;
    std::string answer;
    ProcessResponse(AData, remote, answer);
    if (!answer.empty()) SendCommand(remote, answer);
  } catch (const std::exception&) {
    // One bad command or one failed answer must not stop the thread.
  }
}

// --- Incoming commands -----------------------------------------------------

void TTetheringManagerCommunicationThread::ProcessResponse(const std::string& AData,
                                                           std::string& RemoteConnectionString,
                                                           std::string& result) {
  // Skips the empty wake-up item and everything that arrives after termination.
  if (Terminated() || AData.empty()) return;
  result.clear();
  TCommandContext ctx{AData, {}, RemoteConnectionString, result};
  ctx.Command.DecodeCommand(AData);
  // Undecodable text is dropped with no answer and no log line.
  if (!ctx.Command.ValidCommand) return;
  // State is keyed by the connection string the sender writes into its command, not by the
  // transport address.
  RemoteConnectionString = ctx.Command.ConnectionString;
  const TPairingState state = GetState(RemoteConnectionString);
  // The connection's stored working version, not the command's; handlers that call AgreeVersion
  // overwrite it.
  ctx.Version = GetManagerVersion(RemoteConnectionString);
  const bool logging = TTetheringLog::IsLoggingItem(TTetheringLogItem::Adapter);
  if (logging) {
    const TTetheringManager* manager = FAdapter->Manager();
    TTetheringLog::Log(Format(LogCommIn, {RemoteConnectionString, std::to_string(ctx.Version),
                                          manager != nullptr ? manager->Text() : std::string(),
                                          std::string(PairingStateName(state)), MaskCommandSecrets(AData)}));
  }
  switch (state) {
    case TPairingState::Waiting: ProcessWaiting(ctx); break;
    case TPairingState::WaitingPairResponse: ProcessWaitingPairResponse(ctx); break;
    case TPairingState::Paired: ProcessPaired(ctx); break;
    case TPairingState::WaitingPassword: ProcessWaitingPassword(ctx); break;
  }
  // Logged after handling, so the line shows the state the command led to.
  if (logging) {
    TTetheringLog::Log(Format(LogCommOut, {RemoteConnectionString,
                                           std::string(PairingStateName(GetState(RemoteConnectionString))),
                                           MaskCommandSecrets(result)}));
  }
}

void TTetheringManagerCommunicationThread::ProcessWaiting(TCommandContext& ACtx) {
  const int count = ACtx.Command.GetNumParams();
  if (ACtx.Is(CmdDiscoverManagers)) {
    ACtx.Version = AgreeVersion(ACtx.Connection, ACtx.Command.Version);
    AnswerDiscovery(ACtx, true);
  } else if (ACtx.Is(CmdServerDiscovered) && (count == 3 || count == 4)) {
    RecordServerDiscovered(ACtx, true);
  } else if (ACtx.Is(CmdRequestPair) && (count == 4 || (count == 5 && IsPreferredAdapter(ACtx.Command)))) {
    ACtx.Version = AgreeVersion(ACtx.Connection, ACtx.Command.Version);
    ProcessPairRequest(ACtx);
  }
}

void TTetheringManagerCommunicationThread::AnswerDiscovery(TCommandContext& ACtx, bool ACheckCompatibility) {
  const TTetheringManager* manager = FAdapter->Manager();
  if (manager == nullptr) return;
  std::vector<std::string> params = FAdapter->Identity();
  // A version-0 peer gets the identity alone, at version 0, with no compatibility check and no
  // adapter list.
  if (ACtx.Command.Version == 0) {
    ACtx.Result = CommandStr(CmdServerDiscovered, 0, std::move(params));
    return;
  }
  if (ACheckCompatibility && !IsCompatibleDiscovery(ACtx.Command)) return;
  params.push_back(manager->AllowedAdapters());
  ACtx.Result = CommandStr(CmdServerDiscovered, manager->Version(), std::move(params));
}

bool TTetheringManagerCommunicationThread::IsCompatibleDiscovery(const TTetheringManagerCommand& ACommand) const {
  // Only a discovery with exactly three parameters carries the two filters (the second and third
  // parameters); any other discovery counts as compatible. EmptyToken stands for an empty filter.
  if (ACommand.GetNumParams() != 3) return true;
  const auto filter = [](const std::string& AText) {
    return AText == EmptyToken ? std::vector<std::string>{} : TTetheringManagerCommand::Split(AText, ListSeparator);
  };
  const TTetheringManager* manager = FAdapter->Manager();
  return manager != nullptr && manager->IsCompatible(filter(ACommand.Params[1]), filter(ACommand.Params[2]));
}

void TTetheringManagerCommunicationThread::RecordServerDiscovered(TCommandContext& ACtx, bool AAgreeVersion) {
  const TTetheringManager* manager = FAdapter->Manager();
  // Drops answers that carry this manager's own identifier, such as its own discovery heard again.
  if (manager == nullptr || ACtx.Param(1) == manager->Identifier()) return;
  if (AAgreeVersion) ACtx.Version = AgreeVersion(ACtx.Connection, ACtx.Command.Version);
  const std::string ownType = FAdapter->GetAdapterType();
  // A three-parameter answer has no adapter list, so the own type is taken instead.
  std::string adapters = ACtx.Command.GetNumParams() == 4 ? ACtx.Param(4) : ownType;
  // An answer that does not name the adapter it came through would leave no
  // slot for that connection; the type is added so the answer stays usable.
  if (TTetheringManagerInfoHelper::AdapterIndex(TTetheringManagerInfoHelper::SplitArray(adapters), ownType) < 0) {
    adapters = adapters.empty() ? ownType : adapters + ManagerCommandSeparator + ownType;
  }
  FAdapter->AddManagerInfo(ACtx.Param(1), ACtx.Param(2), ACtx.Param(3), ACtx.Connection, adapters, ACtx.Version);
}

bool TTetheringManagerCommunicationThread::IsPreferredAdapter(const TTetheringManagerCommand& ACommand) const {
  TTetheringManager* manager = FAdapter->Manager();
  if (manager == nullptr) return false;
  const std::string ownType = FAdapter->GetAdapterType();
  const std::string allowed = manager->AllowedAdapters();
  // Params[4] is the fifth parameter, which is present because ProcessWaiting calls this only when
  // the count is 5.
  const std::string& initiatorAdapters = ACommand.Params[4];
  // When both lists are equal, the preferred adapter is the first one listed, and this adapter
  // answers only if it is that one.
  if (allowed == initiatorAdapters) {
    const std::vector<std::string> types = TTetheringManagerInfoHelper::SplitArray(allowed);
    return !types.empty() && types.front() == ownType;
  }
  TTetheringManagerInfo initiator;
  {
    TTetheringManagerInfoList& remotes = manager->RemoteManagers();
    std::scoped_lock lock(remotes);
    const int index = TTetheringManagerInfoHelper::FindManagerIndex(remotes, ACommand.Params[0]);
    // An initiator missing from the remote managers is never answered; its record is copied under
    // the list's lock.
    if (index < 0) return false;
    initiator = remotes[static_cast<std::size_t>(index)];
  }
  std::string preferred;
  bool answer = false;
  const std::vector<std::string> theirs = TTetheringManagerInfoHelper::SplitArray(initiatorAdapters);
  // Walks the local adapters in the manager's order. The preferred type is the first that the
  // initiator lists and for which it has a connection string. E.g. with local V4 then V6, both
  // listed but only V6 reachable, V6 is preferred, so only the V6 adapter answers.
  for (const auto& local : manager->Adapters()) {
    const std::string localType = local->GetAdapterType();
    for (const std::string& type : theirs) {
      if (type != localType) continue;
      if (preferred.empty() && TTetheringManagerInfoHelper::GetConnectionString(initiator, localType) != EmptyToken) {
        preferred = localType;
      }
      if (localType == ownType) answer = localType == preferred;
    }
  }
  return answer;
}

void TTetheringManagerCommunicationThread::ProcessPairRequest(TCommandContext& ACtx) {
  const TTetheringManager* manager = FAdapter->Manager();
  if (manager == nullptr) return;
  const std::string& initiator = ACtx.Param(1);
  // Without a password the pairing is accepted at once, with EmptyToken as the seed.
  if (manager->Password().empty()) {
    // State and manager id are set before the accept is sent and reported.
    SetState(ACtx.Connection, TPairingState::Paired);
    SetManagerId(ACtx.Connection, initiator);
    AcceptAtOnce(ACtx, std::string(EmptyToken));
    FAdapter->DoPairedFromLocal(initiator, ACtx.Param(2), ACtx.Param(3), ACtx.Connection, ACtx.Version);
    return;
  }
  const std::string challenge = GenerateRandomString(ACtx.Connection);
  // Managers in the known list are asked for a token and all others for a password; either way the
  // stored challenge is sent.
  const bool known = FAdapter->GetKnownManagers().IndexOfName(initiator) >= 0;
  ACtx.Result = CommandStr(known ? CmdPairingToken : CmdRequestPassword, ACtx.Version,
                           {manager->Identifier(), challenge});
  SetState(ACtx.Connection, TPairingState::WaitingPassword);
}

// Sends "TetheringPairAccepted" before the pairing is reported, so that the
// initiator hears of it even when the report waits for the application.
void TTetheringManagerCommunicationThread::AcceptAtOnce(TCommandContext& ACtx, const std::string& ATokenSeed) {
  std::vector<std::string> params = FAdapter->Identity();
  params.push_back(ATokenSeed);
  const std::string accept = CommandStr(CmdPairAccepted, ACtx.Version, std::move(params));
  LogSend(ACtx.Connection, accept);
  SendCommand(ACtx.Connection, accept);
  // Cleared because the accept has already been sent, so HandleIncoming does not send a second
  // answer.
  ACtx.Result.clear();
}

void TTetheringManagerCommunicationThread::ProcessWaitingPairResponse(TCommandContext& ACtx) {
  const int count = ACtx.Command.GetNumParams();
  std::vector<std::string> identity = FAdapter->Identity();
  if ((ACtx.Is(CmdPairingToken) || ACtx.Is(CmdRequestPassword)) && count == 2) {
    // Only CmdPairingToken tries a token. An empty token, or CmdRequestPassword, falls back to
    // asking the application for the password.
    const std::string token = ACtx.Is(CmdPairingToken) ? FAdapter->GenerateToken(ACtx.Param(1), ACtx.Param(2)) : "";
    if (!token.empty()) {
      identity.push_back(token);
      ACtx.Result = CommandStr(CmdGeneratedToken, ACtx.Version, std::move(identity));
      return;
    }
    std::string password;
    FAdapter->DoRequestManagerPassword(ACtx.Param(1), password);
    // The hash of password plus challenge goes in front, so in ProcessWaitingPassword Param(1) is
    // the hash and Param(2) the identifier.
    identity.insert(identity.begin(), TTetheringAdapter::GetHash(password + ACtx.Param(2)));
    ACtx.Result = CommandStr(CmdPassword, ACtx.Version, std::move(identity));
  } else if (ACtx.Is(CmdPairDenied) && count == 1) {
    // The state changes before the report, so that a pair request made from
    // the report's handler is not reset by it.
    SetState(ACtx.Connection, TPairingState::Waiting);
    FAdapter->DoAuthErrorFromRemote(ACtx.Param(1));
  } else if (ACtx.Is(CmdPairAccepted) && count == 4) {
    SetState(ACtx.Connection, TPairingState::Paired);
    SetManagerId(ACtx.Connection, ACtx.Param(1));
    // The fourth parameter is the token seed sent by the accepting side.
    FAdapter->SaveTokenFromRemote(ACtx.Param(1), ACtx.Param(4));
    FAdapter->DoPairedToRemote(ACtx.Param(1), ACtx.Param(2), ACtx.Param(3), ACtx.Connection, ACtx.Version);
  } else {
    // Any other command resets the connection to Waiting and is dropped without being processed
    // again.
    SetState(ACtx.Connection, TPairingState::Waiting);
  }
}

void TTetheringManagerCommunicationThread::ProcessPaired(TCommandContext& ACtx) {
  const int count = ACtx.Command.GetNumParams();
  if (ACtx.Is(CmdDiscoverProfiles)) {
    AnswerProfileList(ACtx);
  } else if (ACtx.Is(CmdNotification) && count == 3) {
    FAdapter->DoLaunchNotification(ACtx.Param(1), ACtx.Param(2), ACtx.Param(3));
  } else if (ACtx.Is(CmdBeginProfiles)) {
    ReceiveProfileList(ACtx);
  } else if (ACtx.Is(CmdRequestUnPair) && count == 3) {
    TTetheringManagerInfo info =
        CreateManagerInfo(ACtx.Param(1), ACtx.Param(2), ACtx.Param(3), ACtx.Connection, ACtx.Version);
    // The report names only this adapter's type as the manager's adapters.
    info.ManagerAdapters = FAdapter->GetAdapterType();
    SetState(ACtx.Connection, TPairingState::Waiting);
    FAdapter->DoUnPairManager(info);
  } else if (ACtx.Is(CmdDiscoverManagers)) {
    AnswerDiscovery(ACtx, false);
  } else if (ACtx.Is(CmdRequestPair) && count >= 4) {
    const TTetheringManagerInfo info =
        CreateManagerInfo(ACtx.Param(1), ACtx.Param(2), ACtx.Param(3), ACtx.Connection, ACtx.Version);
    // A paired connection that asks to pair again is first unpaired, and the request then runs
    // again in Waiting. The recursion ends because Waiting never calls ProcessCommandAgain.
    SetState(ACtx.Connection, TPairingState::Waiting);
    FAdapter->DoUnPairManager(info);
    ProcessCommandAgain(ACtx);
  } else if (ACtx.Is(CmdServerDiscovered) && (count == 3 || count == 4)) {
    RecordServerDiscovered(ACtx, false);
  } else {
    // Unrecognised commands also reset and run again, and ProcessWaiting ignores those it does not
    // know.
    SetState(ACtx.Connection, TPairingState::Waiting);
    ProcessCommandAgain(ACtx);
  }
}

void TTetheringManagerCommunicationThread::ProcessCommandAgain(TCommandContext& ACtx) {
  // Decodes the original text afresh; ProcessResponse clears Result before handling it.
  ProcessResponse(ACtx.Data, ACtx.Connection, ACtx.Result);
}

void TTetheringManagerCommunicationThread::AnswerProfileList(TCommandContext& ACtx) {
  // The single parameter is the profile info text followed directly by the end marker.
  ACtx.Result = CommandStr(CmdBeginProfiles, ACtx.Version, {FAdapter->ProfilesInfo() + std::string(EndProfilesMarker)});
}

void TTetheringManagerCommunicationThread::ReceiveProfileList(TCommandContext& ACtx) {
  // Read before the timer is destroyed, so the list counts only if a discovery was still
  // outstanding; an unsolicited, timed-out or cancelled one is dropped.
  const bool pending = IsDiscoveringProfiles(ACtx.Connection);
  DestroyDiscoverProfilesTimer(ACtx.Connection);
  if (!pending) return;
  // Drop the end marker and the line feed before it.
  constexpr std::size_t MarkerAndLineFeed = EndProfilesMarker.size() + 1;
  const std::string list = ACtx.Command.Params.empty() ? std::string() : ACtx.Param(1);
  // The marker is 20 characters, so 21 are cut: "P1\nTetheringEndProfiles" (23 characters) keeps
  // "P1". A list of 21 characters or fewer gives an empty text.
  AddProfiles(ACtx.Connection, list.size() > MarkerAndLineFeed ? list.substr(0, list.size() - MarkerAndLineFeed) : "");
}

void TTetheringManagerCommunicationThread::ProcessWaitingPassword(TCommandContext& ACtx) {
  const int count = ACtx.Command.GetNumParams();
  // The challenge sent with CmdPairingToken or CmdRequestPassword.
  const std::string challenge = GetRandomString(ACtx.Connection);
  if (ACtx.Is(CmdGeneratedToken) && count == 4) {
    const std::string& initiator = ACtx.Param(1);
    if (!FAdapter->CheckToken(initiator, challenge, ACtx.Param(4))) {
      // A wrong token is denied like a wrong password, so the initiator
      // does not wait for an answer that never comes.
      ACtx.Result = CommandStr(CmdPairDenied, ACtx.Version, {FAdapter->Identity().front()});
      SetState(ACtx.Connection, TPairingState::Waiting);
      // The initiator's id is recorded even when pairing is denied.
      SetManagerId(ACtx.Connection, initiator);
      FAdapter->DoAuthErrorFromLocal(initiator);
      return;
    }
    SetState(ACtx.Connection, TPairingState::Paired);
    SetManagerId(ACtx.Connection, initiator);
    AcceptAtOnce(ACtx, std::string(EmptyToken));
    FAdapter->DoPairedFromLocal(initiator, ACtx.Param(2), ACtx.Param(3), ACtx.Connection, ACtx.Version);
  } else if (ACtx.Is(CmdPassword) && count == 4) {
    // In CmdPassword the hash comes first, so the identity starts at the second parameter.
    const std::string& initiator = ACtx.Param(2);
    if (!FAdapter->CheckPassword(ACtx.Param(1), challenge)) {
      ACtx.Result = CommandStr(CmdPairDenied, ACtx.Version, {FAdapter->Identity().front()});
      SetState(ACtx.Connection, TPairingState::Waiting);
      SetManagerId(ACtx.Connection, initiator);
      FAdapter->DoAuthErrorFromLocal(initiator);
      return;
    }
    // A fresh random string, which replaces the challenge, becomes the token seed. It is saved
    // here and sent in the accept, whose fourth parameter the initiator saves, so both sides hold
    // the same seed for later token pairings.
    const std::string seed = GenerateRandomString(ACtx.Connection);
    FAdapter->SaveTokenFromLocal(initiator, seed);
    SetState(ACtx.Connection, TPairingState::Paired);
    SetManagerId(ACtx.Connection, initiator);
    AcceptAtOnce(ACtx, seed);
    FAdapter->DoPairedFromLocal(initiator, ACtx.Param(3), ACtx.Param(4), ACtx.Connection, ACtx.Version);
  } else {
    // Anything else while awaiting the password resets the connection to Waiting and sends no
    // answer.
    SetState(ACtx.Connection, TPairingState::Waiting);
  }
}

}  // namespace tether
