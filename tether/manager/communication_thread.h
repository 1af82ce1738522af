#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tether/manager/command_queue.h"
#include "tether/manager/manager_command.h"
#include "tether/manager/manager_info.h"
#include "tether/manager/profile_info.h"
#include "tether/manager/thread_timer.h"
#include "tether/platform/event.h"
#include "tether/platform/retired_threads.h"
#include "tether/platform/thread.h"

namespace tether {

class TTetheringAdapter;

// Pairing state of one remote connection; log lines show the names.
enum class TPairingState : uint8_t { Waiting = 0, WaitingPairResponse = 1, Paired = 2, WaitingPassword = 3 };

std::string_view PairingStateName(TPairingState AState);

// What the communication thread remembers of one remote connection.
struct TNetworkInfo {
  TPairingState State = TPairingState::Waiting;
  std::string RandomString;  // the last challenge this side sent there
  std::unique_ptr<TThreadTimer> EndProfilesTimer;
  std::string ManagerId;
  int32_t ManagerVersion = 0;
  std::string ManagerAdapters;  // kept for the record; nothing reads it
};

// The thread each listening adapter runs. It speaks the manager protocol:
// every incoming command is answered according to the pairing state of the
// connection it came from. Descendants add the transport: Execute (listen,
// then CommunicationThreadInitialized, then a receive loop handing each
// command to HandleIncoming), IsListening and DoSendCommand.
//
// Thread-safety: ProcessResponse runs on this thread only. The per-connection
// map is guarded by FNetworkInfoLock and read and written only through the
// accessors below, which the adapter also calls from the main thread. Timers
// are freed outside that lock.
//
// REQUIRES: a descendant terminates and waits for the thread in its own
// destructor (StopThread), before its members and ours go.
class TTetheringManagerCommunicationThread : public TThread {
 public:
  using TNotifyEndProfileDiscovery = std::function<void(const TTetheringProfileInfoList* AProfiles)>;

  explicit TTetheringManagerCommunicationThread(TTetheringAdapter* AnAdapter);
  ~TTetheringManagerCommunicationThread() override;

  virtual bool IsListening() const = 0;

  TPairingState GetState(const std::string& AConnection);
  void SetState(const std::string& AConnection, TPairingState AState);
  void SetManagerId(const std::string& AConnection, const std::string& AManagerId);
  std::string GetManagerId(const std::string& AConnection);
  int32_t GetManagerVersion(const std::string& AConnection);
  void SetManagerVersion(const std::string& AConnection, int32_t AVersion);
  // The connection paired (or being paired) with that manager, if any.
  bool FindConnectionByManager(const std::string& AManagerId, std::string& AConnection);
  std::string GenerateRandomString(const std::string& AConnection);
  std::string GetRandomString(const std::string& AConnection);
  virtual std::string GetRemoteConnectionString(const std::string& AConnection) const;

  // Answers one received command text (without "~"). RemoteConnectionString
  // becomes the sender's declared connection; result is the answer to send
  // there, empty for none.
  virtual void ProcessResponse(const std::string& AData, std::string& RemoteConnectionString, std::string& result);
  // Sends only while the adapter's manager exists and is enabled.
  void SendCommand(const std::string& AConnection, const std::string& AData);
  std::string CommandStr(std::string_view ACommand, int32_t AVersion, std::vector<std::string> AParams) const;
  TTetheringManagerInfo CreateManagerInfo(const std::string& AIdentifier, const std::string& AName,
                                          const std::string& AText, const std::string& AConnectionString,
                                          int32_t AVersion) const;

  // Profile-list timers, one per connection.
  void CreateDiscoverProfilesTimer(const std::string& AConnection, uint32_t Timeout);
  void DestroyDiscoverProfilesTimer(const std::string& AConnection);
  void CancelDiscoverProfilesTimer(const std::string& AConnection);
  bool IsDiscoveringProfiles(const std::string& AConnection);
  void AddProfiles(const std::string& AConnectionString, const std::string& AData);

  void SetNotifyEndProfileDiscovery(TNotifyEndProfileDiscovery AEvent) { FNotifyEndProfileDiscovery = std::move(AEvent); }
  void WaitCommThreadInitialization() { FEventAdapterSync.Wait(); }
  TCommandQueue& CommandQueue() { return FCommandQueue; }
  TTetheringAdapter* Adapter() const { return FAdapter; }

 protected:
  // Sends one command text to one connection; raises on failure.
  virtual void DoSendCommand(const std::string& AConnection, const std::string& AData) = 0;
  // Signals the adapter that start-up is over, listening or not.
  void CommunicationThreadInitialized() { FEventAdapterSync.SetEvent(); }
  // For the receive loop: answers one command and sends the answer; a failure
  // while doing so drops that command only.
  void HandleIncoming(const std::string& ARemoteConnectionString, const std::string& AData);
  // Terminates, wakes and joins the thread.
  void StopThread();
  void TerminatedSet() override;

 private:
  struct TCommandContext;

  TNetworkInfo& NetworkInfo(const std::string& AConnection);  // REQUIRES: FNetworkInfoLock held
  int32_t AgreeVersion(const std::string& AConnection, int32_t ACommandVersion);
  void ProcessWaiting(TCommandContext& ACtx);
  void ProcessWaitingPairResponse(TCommandContext& ACtx);
  void ProcessPaired(TCommandContext& ACtx);
  void ProcessWaitingPassword(TCommandContext& ACtx);
  void AnswerDiscovery(TCommandContext& ACtx, bool ACheckCompatibility);
  void RecordServerDiscovered(TCommandContext& ACtx, bool AAgreeVersion);
  void ProcessPairRequest(TCommandContext& ACtx);
  bool IsPreferredAdapter(const TTetheringManagerCommand& ACommand) const;
  bool IsCompatibleDiscovery(const TTetheringManagerCommand& ACommand) const;
  void AnswerProfileList(TCommandContext& ACtx);
  void ReceiveProfileList(TCommandContext& ACtx);
  void AcceptAtOnce(TCommandContext& ACtx, const std::string& ATokenSeed);
  void ProcessCommandAgain(TCommandContext& ACtx);
  void LogSend(const std::string& AConnection, const std::string& AText);
  // Stops a timer; it may be the one whose callback runs now.
  void RetireTimer(std::unique_ptr<TThreadTimer> ATimer);
  std::unique_ptr<TThreadTimer> TakeTimer(const std::string& AConnection);

  TCommandQueue FCommandQueue;
  TTetheringAdapter* FAdapter;  // not owned
  TNotifyEndProfileDiscovery FNotifyEndProfileDiscovery;
  std::recursive_mutex FNetworkInfoLock;  // guards FNetworkInfo
  std::map<std::string, std::unique_ptr<TNetworkInfo>> FNetworkInfo;
  TEvent FEventAdapterSync;
  TRetiredThreads FRetiredTimers;
};

}  // namespace tether
