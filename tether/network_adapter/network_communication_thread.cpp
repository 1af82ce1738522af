/*
 * Implements the network manager communication thread. It listens on the first free manager port,
 * announces itself, then drains a command queue fed by two receive paths: TCP messages through
 * DoOnExecute and datagrams through DoOnReceiveData, each enqueuing a connection and a command
 * joined by the separator. ProcessQueue splits these for HandleIncoming; ProcessResponse handles
 * new-manager and shutdown commands itself and passes the rest to the base class. DoSendCommand
 * keeps one client connection under FClientLock and reuses it for repeated sends to the same peer,
 * while FTargetLock guards the listening target other threads read.
 */
#include "tether/network_adapter/network_communication_thread.h"

#include <chrono>
#include <thread>

#include "tether/comm/network_comm.h"
#include "tether/comm/network_server_comm.h"
#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/secret_mask.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/format.h"
#include "tether/platform/utf8.h"

namespace tether {
namespace {

// Lets the shutdown notice leave before the channels close.
constexpr std::chrono::milliseconds StopListeningDelay{50};

// The command text of one received piece: its own text without the final "~".
std::string WithoutTerminator(const std::string& AText) {
  // Keeping the first split part drops the trailing terminator; an empty split result gives an
  // empty string.
  const std::vector<std::string> parts = TTetheringManagerCommand::Split(AText, ManagerCommandTerminator);
  return parts.empty() ? std::string() : parts.front();
}

}  // namespace

TTetheringNetworkManagerCommunicationThread::TTetheringNetworkManagerCommunicationThread(TTetheringAdapter* AnAdapter,
                                                                                       TIPVersion AIPVersion)
    : TTetheringManagerCommunicationThread(AnAdapter),
      FIPVersion(AIPVersion),
      FServerComm(std::make_unique<TTetheringNetworkServerComm>(AIPVersion)),
      FClientComm(std::make_unique<TTetheringNetworkComm>(AIPVersion)) {
  // The server calls this for each accepted TCP connection; the lambda captures this, and the
  // destructor frees the server before the object goes.
  FServerComm->OnExecute = [this](TTetheringCustomComm& AConnection) { DoOnExecute(AConnection); };
}

TTetheringNetworkManagerCommunicationThread::~TTetheringNetworkManagerCommunicationThread() {
  // The thread is stopped before either channel is freed; the client goes first, then the server
  // whose callback points back here.
  StopThread();
  FClientComm.reset();
  FServerComm.reset();
}

void TTetheringNetworkManagerCommunicationThread::LogCommThread(std::string_view APattern,
                                                                std::initializer_list<std::string_view> AArgs) {
  if (TTetheringLog::IsLoggingItem(TTetheringLogItem::CommThread)) TTetheringLog::Log(Format(APattern, AArgs));
}

bool TTetheringNetworkManagerCommunicationThread::IsListening() const { return FServerComm->Active(); }

std::string TTetheringNetworkManagerCommunicationThread::ListeningTarget() const {
  // Copied out under the lock, since StartListening may replace it while other threads read it.
  std::scoped_lock lock(FTargetLock);
  return FTarget;
}

// --- Listening -------------------------------------------------------------

bool TTetheringNetworkManagerCommunicationThread::StartListening(const std::string& ATarget) {
  {
    std::scoped_lock lock(FTargetLock);
    FTarget = ATarget;
  }
  // Stored before the server starts, so a failed attempt leaves the target set until the next one.
  FServerComm->SetTarget(ATarget);
  return FServerComm->StartServer();
}

void TTetheringNetworkManagerCommunicationThread::StopListening() { FServerComm->StopServer(); }

bool TTetheringNetworkManagerCommunicationThread::ListenOnFirstFreePort() {
  // Ports are tried in order and the first that starts is kept; each failed start is stopped
  // before the next port is tried.
  for (int port = ManagerPortFirst; port <= ManagerPortLast; ++port) {
    if (StartListening(std::to_string(port))) return true;
    StopListening();
  }
  return IsListening();
}

void TTetheringNetworkManagerCommunicationThread::Announce() {
  const TTetheringManager* manager = Adapter()->Manager();
  // Without a manager the announcement carries the ManagerVersion constant.
  const int32_t version = manager != nullptr ? manager->Version() : ManagerVersion;
  // LearnOwnAddress reads this target back as Params[3], and ProcessResponse accepts a new-manager
  // command only with exactly four parameters.
  std::vector<std::string> params = Adapter()->Identity();
  params.push_back(ListeningTarget());
  BroadcastCommand(CommandStr(CmdNewManager, version, std::move(params)), std::string());
}

void TTetheringNetworkManagerCommunicationThread::Execute() {
  try {
    if (!ListenOnFirstFreePort()) throw ETetheringException(std::string(SErrorOpeningNetworkServer));
    // Only the port is known here; the host part is filled in later from this manager's own
    // announcement (see LearnOwnAddress).
    Adapter()->SetLocalConnectionString(std::string(EmptyTokenHost) + ListeningTarget());
    Announce();
  } catch (...) {
    // The adapter waits for the start-up, successful or not.
    CommunicationThreadInitialized();
    // Waits briefly and stops any server before rethrowing, so the start-up error still reaches
    // the caller.
    std::this_thread::sleep_for(StopListeningDelay);
    StopListening();
    throw;
  }
  CommunicationThreadInitialized();
  // Each pass blocks until a command is queued, then drains the queue; termination is checked
  // between passes and items.
  while (!Terminated()) {
    CommandQueue().WaitCommand();
    ProcessQueue();
  }
  std::this_thread::sleep_for(StopListeningDelay);
  StopListening();
}

void TTetheringNetworkManagerCommunicationThread::ProcessQueue() {
  // Stops at the first empty item or on termination; items left wait for the next pass.
  for (std::string item = CommandQueue().Dequeue(); !item.empty() && !Terminated();
       item = CommandQueue().Dequeue()) {
    const std::vector<std::string> parts = TTetheringManagerCommand::Split(item, ManagerCommandSeparator);
    // Items splitting into fewer than two parts are dropped.
    if (parts.size() >= 2) HandleIncoming(parts[0], parts[1]);
  }
}

// --- Receiving ---------------------------------------------------------------

void TTetheringNetworkManagerCommunicationThread::EnqueueReceived(const std::string& AConnection,
                                                                 const std::string& ACommandText) {
  // Joined with the same separator ProcessQueue splits on.
  CommandQueue().Enqueue(TTetheringManagerCommand::Join(ManagerCommandSeparator, {AConnection, ACommandText}));
}

void TTetheringNetworkManagerCommunicationThread::DoOnExecute(TTetheringCustomComm& AConnection) {
  std::vector<uint8_t> message = AConnection.ReadData();
  // An empty first read queues nothing.
  if (message.empty()) return;
  auto lastArrival = std::chrono::steady_clock::now();
  // Reads until the data ends with the terminator byte, giving up on oversize data, termination, a
  // closed peer, or no new data for longer than MessageIdleLimit.
  while (message.back() != static_cast<uint8_t>(ManagerCommandTerminator)) {
    if (message.size() > MaxMessageSize || Terminated()) {
      AConnection.Disconnect();
      return;
    }
    const std::vector<uint8_t> more = AConnection.ReadData();
    if (!more.empty()) {
      message.insert(message.end(), more.begin(), more.end());
      lastArrival = std::chrono::steady_clock::now();
    } else if (!AConnection.Connected() || std::chrono::steady_clock::now() - lastArrival > MessageIdleLimit) {
      AConnection.Disconnect();
      return;
    }
  }
  // The last read can push the total past MaxMessageSize, so the size is checked again after the
  // loop.
  if (message.size() > MaxMessageSize) {
    AConnection.Disconnect();
    return;
  }
  const std::string text(message.begin(), message.end());
  // Non-UTF-8 data is dropped without disconnecting.
  if (!IsValidUtf8(text)) return;
  // Only network channels expose their remote end; any other channel gives an empty connection
  // string.
  const auto* channel = dynamic_cast<const TTetheringNetworkComm*>(&AConnection);
  const std::string remote = channel != nullptr ? channel->RemoteConnectionString() : std::string();
  // One message can hold several commands; each non-empty piece is queued separately under the
  // same remote, with secrets masked only in the log.
  for (const std::string& piece : TTetheringManagerCommand::Split(text, ManagerCommandTerminator)) {
    if (piece.empty()) continue;
    LogCommThread(LogTCPOnExecute,
                  {TTetheringManagerCommand::Join(ManagerCommandSeparator, {remote, MaskCommandSecrets(piece)})});
    EnqueueReceived(remote, piece);
  }
}

void TTetheringNetworkManagerCommunicationThread::DoOnReceiveData(const std::string& AConnection,
                                                                 const std::vector<uint8_t>& AData) {
  // Datagrams arriving after termination, or not in UTF-8, are dropped.
  if (Terminated()) return;
  const std::string text(AData.begin(), AData.end());
  if (!IsValidUtf8(text)) return;
  LogCommThread(LogDoOnReceiveData, {AConnection, MaskCommandSecrets(text)});
  // Starts as the sender's address and is rewritten per piece to the sender's host joined with the
  // port the command declares.
  std::string working = AConnection;
  for (const std::string& piece : TTetheringManagerCommand::Split(text, ManagerCommandTerminator)) {
    if (piece.empty()) continue;
    TTetheringManagerCommand command;
    command.DecodeCommand(piece);
    // An invalid piece ends the whole datagram, including valid pieces after it.
    if (!command.ValidCommand) return;
    LearnOwnAddress(AConnection, command, working);
    working = MergeConnectionString(working, command.ConnectionString);
    // A piece whose merged connection equals this adapter's own connection string is skipped,
    // dropping commands this adapter sent to itself.
    if (working == Adapter()->AdapterConnectionString()) continue;
    const std::string item = TTetheringManagerCommand::Join(ManagerCommandSeparator,
                                                            {working, WithoutTerminator(command.ToString())});
    LogCommThread(LogEnqueueCommand, {MaskCommandSecrets(item)});
    CommandQueue().Enqueue(item);
  }
}

void TTetheringNetworkManagerCommunicationThread::LearnOwnAddress(const std::string& AConnection,
                                                                 TTetheringManagerCommand& ACommand,
                                                                 std::string& AWorkingConnection) {
  // Only a new-manager command with at least four parameters whose connection string begins with
  // the empty token qualifies.
  if (ACommand.CommandText != CmdNewManager || ACommand.GetNumParams() < 4 ||
      !ACommand.ConnectionString.starts_with(EmptyToken)) {
    return;
  }
  // A bare empty token becomes the empty-host token plus the listening target announced in
  // Params[3].
  if (ACommand.ConnectionString == EmptyToken) {
    ACommand.ConnectionString = std::string(EmptyTokenHost) + ACommand.Params[3];
  }
  const std::string own = Adapter()->AdapterConnectionString();
  // Learned only while the own connection string is empty or host-less, and only from this
  // manager's own announcement, matched by identifier.
  if (!(own.empty() || own.starts_with(EmptyToken)) || !IsOwnIdentifier(ACommand.Params[0])) return;
  // The datagram's sender host is taken as this adapter's host and joined with the port part of
  // its own connection string.
  const std::string learned = MergeConnectionString(AConnection, own);
  Adapter()->SetLocalConnectionString(learned);
  ACommand.ConnectionString = learned;
  AWorkingConnection = learned;
  LogCommThread(LogUpdatingConnectionString, {learned});
}

std::string TTetheringNetworkManagerCommunicationThread::MergeConnectionString(
    const std::string& AConnectionWithIP, const std::string& AConnectionWithPort) {
  // Takes the host from the first field of the first string and the port from the second field of
  // the second; missing fields become empty, so the result always has one separator.
  const std::vector<std::string> withIP = TTetheringManagerCommand::Split(AConnectionWithIP, ConnectionStringSeparator);
  const std::vector<std::string> withPort =
      TTetheringManagerCommand::Split(AConnectionWithPort, ConnectionStringSeparator);
  const std::string host = withIP.empty() ? std::string() : withIP[0];
  const std::string port = withPort.size() < 2 ? std::string() : withPort[1];
  return host + ConnectionStringSeparator + port;
}

bool TTetheringNetworkManagerCommunicationThread::IsOwnIdentifier(const std::string& AIdentifier) const {
  const TTetheringManager* manager = Adapter()->Manager();
  return manager != nullptr && manager->Identifier() == AIdentifier;
}

// --- Answering ---------------------------------------------------------------

void TTetheringNetworkManagerCommunicationThread::ProcessResponse(const std::string& AData,
                                                                  std::string& RemoteConnectionString,
                                                                  std::string& result) {
  if (Terminated()) return;
  // Cleared here, so every later early return leaves an empty answer; a terminated thread returns
  // before this with result untouched.
  result.clear();
  TTetheringManagerCommand command;
  command.DecodeCommand(AData);
  if (!command.ValidCommand) return;
  // A command without a connection string takes this adapter's; only its port is merged onto the
  // caller's host, updating RemoteConnectionString in place.
  const std::string declared =
      command.ConnectionString.empty() ? Adapter()->AdapterConnectionString() : command.ConnectionString;
  RemoteConnectionString = MergeConnectionString(RemoteConnectionString, declared);
  const std::string connection = RemoteConnectionString;
  // Read before handling, so the in log shows the state the command found and the out log reads it
  // again after any change.
  const TPairingState state = GetState(connection);
  // Discovery and pairing requests drop the kept client connection so the next send connects
  // afresh.
  if (command.CommandText == CmdDiscoverManagers || command.CommandText == CmdRequestPair) ForgetLastConnection();
  const bool logging = TTetheringLog::IsLoggingItem(TTetheringLogItem::Adapter);
  if (logging) {
    const TTetheringManager* manager = Adapter()->Manager();
    TTetheringLog::Log(Format(LogNetIn, {connection, manager != nullptr ? manager->Text() : std::string(),
                                         PairingStateName(state), MaskCommandSecrets(AData)}));
  }
  // A shutdown notice counts only with exactly one parameter, the sender's manager identifier.
  const bool shutdown = command.CommandText == CmdShutdown && command.GetNumParams() == 1;
  // While waiting, this manager's own announcement and notice are ignored; a paired peer's
  // shutdown is honoured without the identity check; everything else goes to the base handler.
  if (state == TPairingState::Waiting && command.CommandText == CmdNewManager && command.GetNumParams() == 4 &&
      !IsOwnIdentifier(command.Params[0])) {
    NewManager(command, connection);
  } else if (state == TPairingState::Waiting && shutdown && !IsOwnIdentifier(command.Params[0])) {
    RemoteShutdown(command.Params[0]);
  } else if (state == TPairingState::Paired && shutdown) {
    RemoteShutdown(command.Params[0]);
  } else {
    TTetheringManagerCommunicationThread::ProcessResponse(AData, RemoteConnectionString, result);
  }
  if (logging) {
    TTetheringLog::Log(
        Format(LogNetOut, {connection, PairingStateName(GetState(connection)), MaskCommandSecrets(result)}));
  }
}

void TTetheringNetworkManagerCommunicationThread::NewManager(const TTetheringManagerCommand& ACommand,
                                                            const std::string& AConnection) {
  // The peer's version is recorded for the connection before the info is built.
  SetManagerVersion(AConnection, ACommand.Version);
  TTetheringManagerInfo info =
      CreateManagerInfo(ACommand.Params[0], ACommand.Params[1], ACommand.Params[2], AConnection, ACommand.Version);
  info.ManagerAdapters = Adapter()->GetAdapterType();
  Adapter()->DoNewManager(info);
}

void TTetheringNetworkManagerCommunicationThread::RemoteShutdown(const std::string& AManagerId) {
  std::string paired;
  // A pairing with that manager returns to Waiting before the adapter is told.
  if (FindConnectionByManager(AManagerId, paired)) SetState(paired, TPairingState::Waiting);
  Adapter()->DoRemoteManagerShutdown(AManagerId);
}

// --- Sending -----------------------------------------------------------------

void TTetheringNetworkManagerCommunicationThread::ForgetLastConnection() {
  // Same lock DoSendCommand uses for FLastConnection.
  std::scoped_lock lock(FClientLock);
  FLastConnection.clear();
}

void TTetheringNetworkManagerCommunicationThread::ConnectClientTo(const std::string& AConnection) {
  // Runs with FClientLock held by DoSendCommand; any open connection is dropped first.
  if (FClientComm->Connected()) FClientComm->Disconnect();
  // A failed connect clears the kept peer so the next send reconnects, and the exception names the
  // target.
  if (!FClientComm->Connect(AConnection) || !FClientComm->Connected()) {
    FLastConnection.clear();
    throw ETetheringException(Format(SNoAvailableConnections, {AConnection}));
  }
  FLastConnection = AConnection;
}

void TTetheringNetworkManagerCommunicationThread::DoSendCommand(const std::string& AConnection,
                                                               const std::string& AData) {
  if (AData.empty()) return;
  std::scoped_lock lock(FClientLock);
  // A pairing request always forces a fresh connection.
  if (AData.starts_with(CmdRequestPair)) FLastConnection.clear();
  // A kept connection that the peer has closed since (it closes idle ones)
  // is opened again rather than failing the command.
  if (AConnection != FLastConnection || !FClientComm->Connected()) ConnectClientTo(AConnection);
  try {
    // A write failure clears the kept peer so the next command reconnects, and is rethrown as
    // ETetheringException naming the connection.
    FClientComm->WriteData(Utf8ToBytes(AData));
  } catch (const std::exception&) {
    FLastConnection.clear();
    throw ETetheringException(Format(SNoAvailableConnections, {AConnection}));
  }
}

}  // namespace tether
