#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tether/manager/log_item.h"
#include "tether/manager/manager_info.h"
#include "tether/manager/profile_info.h"
#include "tether/manager/tethering_log.h"
#include "tether/manager/thread_timer.h"
#include "tether/platform/object.h"
#include "tether/platform/retired_threads.h"
#include "tether/platform/string_list.h"

namespace tether {

class TTetheringCustomComm;
class TTetheringCustomServerComm;
class TTetheringManager;
class TTetheringManagerCommunicationThread;

// The abstract base of every adapter: one transport family through which a
// manager finds other managers, pairs with them, asks for their profiles and
// sends them notifications. It turns the manager's requests into manager
// commands and hands every result of the protocol to its manager.
//
// Thread-safety: the manager calls the public operations from the main
// thread; the communication thread calls the forwarders; timers call the
// timer procedures on their own threads. FRemoteManagers carries its own
// lock; FTimersLock guards the discovery timer and the retired timers.
//
// Concrete adapters register a factory in TTetheringAdapters under their type
// name.
//
// REQUIRES: a concrete adapter calls ReleaseThreads in its own destructor, so
// that no thread calls into it once its members are gone.
class TTetheringAdapter : public TObject {
 public:
  using TTetheringLogItem = tether::TTetheringLogItem;
  using TThreadTimer = tether::TThreadTimer;

  TTetheringAdapter();
  ~TTetheringAdapter() override;

  virtual std::string GetAdapterType() const = 0;
  virtual uint32_t GetAutomaticTimeout() const = 0;

  // Starts the communication thread and waits until it has tried to listen.
  bool StartListening();
  void StopListening();
  bool IsListening() const;

  // A discovery ends once, Timeout ms after it started, with the managers
  // that answered by then; a new discovery ends the running one silently.
  virtual void StartManagersDiscovery(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                      const std::vector<std::string>& AProfileGroups,
                                      const std::vector<std::string>& AProfileTexts);
  void StartManagersDiscovery(const std::vector<std::string>& ATargetList);
  void StartManagersDiscovery(const std::string& ATarget);
  void StartManagersDiscovery(uint32_t Timeout, const std::string& ATarget);
  virtual void StartManagersAutoConnect(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                        const std::vector<std::string>& AProfileGroups,
                                        const std::vector<std::string>& AProfileTexts);
  void CancelManagersDiscovery();
  virtual void StartProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager, uint32_t Timeout);
  void CancelProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager);
  // A send failure raises to the caller.
  virtual void PairManager(const TTetheringManagerInfo& ARemoteManager);
  // Send failures are swallowed.
  virtual void UnPairManager(const TTetheringManagerInfo& ARemoteManager);
  // A send failure raises to the caller.
  virtual void SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                                const std::string& ANotification, const std::string& Data);
  // Tells the other managers that this one stops; nothing in the base.
  virtual void NotifyShutdown() {}

  // The channels protocols of that type run over: a new client channel, not
  // connected, and a new server channel, not started.
  virtual std::unique_ptr<TTetheringCustomComm> GetClientPeer(const std::string& AProtocolType) = 0;
  virtual std::unique_ptr<TTetheringCustomServerComm> GetServerPeer(const std::string& AProtocolType) = 0;
  // How many listening targets a protocol's server may try, and the
  // AIndex-th of them.
  virtual int MaxConnections() const = 0;
  virtual std::string GetTargetConnection(int AIndex, int AOffset) const = 0;

  TTetheringManager* Manager() const { return FManager; }
  void SetManager(TTetheringManager* AManager) { FManager = AManager; }
  // How peers reach this adapter; "EMPTYTOKEN" until the thread learns it.
  std::string AdapterConnectionString() const;
  // Ignores an empty text and "EMPTYTOKEN".
  void SetLocalConnectionString(const std::string& AText);
  TTetheringManagerInfoList& RemoteManagers() { return FRemoteManagers; }
  TTetheringManagerCommunicationThread* CommThread() const { return FCommThread.get(); }
  // The manager's identifier, component name and text, as commands carry them.
  std::vector<std::string> Identity() const;
  // A record of a remote manager reached through this adapter.
  TTetheringManagerInfo MakeManagerInfo(const std::string& AIdentifier, const std::string& AName,
                                        const std::string& AText, const std::string& AConnectionString,
                                        int32_t AVersion);
  // Splits a target text at ";".
  static std::vector<std::string> SplitTargets(const std::string& ATarget);

  // Records one discovery answer; a manager already found only gains the
  // connection slots it did not have.
  void AddManagerInfo(const std::string& AIdentifier, const std::string& AName, const std::string& AText,
                      const std::string& AConnectionString, const std::string& ARemoteAdapters,
                      int32_t AVersion);
  // This manager's visible profiles, one text form and a line feed each.
  std::string ProfilesInfo() const;
  // SHA-1 of the UTF-8 bytes, 40 lower-case hexadecimal digits.
  static std::string GetHash(const std::string& AText);
  static std::string GetRandomString(int ALength);
  TStringList GetKnownManagers() const;

  // --- Forwarders to the manager, called by the communication thread.
  void DoRequestManagerPassword(const std::string& ARemoteIdentifier, std::string& Password);
  bool CheckPassword(const std::string& APassword, const std::string& Seed) const;
  bool CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token) const;
  std::string GenerateToken(const std::string& AManager, const std::string& Seed) const;
  void SaveTokenFromLocal(const std::string& AManager, const std::string& Seed);
  void SaveTokenFromRemote(const std::string& AManager, const std::string& Seed);
  virtual void DoPairedToRemote(const std::string& AIdentifier, const std::string& AName, const std::string& AText,
                                const std::string& AConnectionString, int32_t AVersion);
  virtual void DoPairedFromLocal(const std::string& AIdentifier, const std::string& AName,
                                 const std::string& AText, const std::string& AConnectionString,
                                 int32_t AVersion);
  virtual void DoAuthErrorFromLocal(const std::string& AManagerIdentifier);
  virtual void DoAuthErrorFromRemote(const std::string& AManagerIdentifier);
  virtual void DoLaunchNotification(const std::string& AProfileId, const std::string& ANotification,
                                    const std::string& Data);
  virtual void DoNewManager(const TTetheringManagerInfo& AManagerInfo);
  virtual void DoUnPairManager(const TTetheringManagerInfo& AManagerInfo);
  virtual void DoRemoteManagerShutdown(const std::string& AManagerIdentifier);
  // Hands a profile list (null when the request timed out) to the manager.
  virtual void EndProfilesTimerProc(const TTetheringProfileInfoList* AProfiles);

  // The process-wide log, reached through the adapter class.
  static void AddLogItem(TTetheringLogItem ALogItem) { TTetheringLog::AddLogItem(ALogItem); }
  static void RemoveLogItem(TTetheringLogItem ALogItem) { TTetheringLog::RemoveLogItem(ALogItem); }
  static bool IsLoggingItem(TTetheringLogItem ALogItem) { return TTetheringLog::IsLoggingItem(ALogItem); }
  static void RegisterLog(TTetheringDoLog DoLog) { TTetheringLog::RegisterLog(std::move(DoLog)); }
  static void Log(const std::string& Msg) { TTetheringLog::Log(Msg); }

 protected:
  // Sends the discovery request; runs on a thread of its own.
  virtual void DoDiscoverManagers(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                                  const std::vector<std::string>& AProfileGroups,
                                  const std::vector<std::string>& AProfileTexts) = 0;
  // Makes the (not yet started) communication thread.
  virtual std::unique_ptr<TTetheringManagerCommunicationThread> DoCreateCommunicationThread() = 0;
  virtual void DoStopListening();
  virtual void EndManagersTimer();
  virtual void AutoConnectEndManagersTimer();

  // Stops listening and every timer, and waits for the discovery requests.
  void ReleaseThreads();
  // The remote's connection through this adapter's type.
  std::string TargetConnection(const TTetheringManagerInfo& ARemoteManager) const;
  // Sends a command text through the communication thread.
  void SendToConnection(const std::string& AConnection, const std::string& ACommand);

 private:
  void StartDiscoveryTimer(uint32_t Timeout, void (TTetheringAdapter::*AOnTimer)());
  // Whether the timer of that discovery run is still the running one.
  bool IsCurrentDiscovery(uint64_t ARun) const;
  void RunDiscoveryRequest(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                           const std::vector<std::string>& AProfileGroups,
                           const std::vector<std::string>& AProfileTexts);
  // Stops a timer; it may be the one whose callback runs now.
  void RetireTimer(std::unique_ptr<TThreadTimer> ATimer);
  TTetheringManagerInfo PairedInfo(const std::string& AIdentifier, const std::string& AName,
                                   const std::string& AText, const std::string& AConnectionString,
                                   int32_t AVersion);

  mutable std::mutex FTimersLock;  // guards FTimerManager and FDiscoveryRun
  std::unique_ptr<TThreadTimer> FTimerManager;
  uint64_t FDiscoveryRun = 0;  // counts discovery starts and cancels
  TRetiredThreads FRetired;    // stopped timers and discovery requests
  TTetheringManagerInfoList FRemoteManagers;
  TTetheringManager* FManager = nullptr;  // not owned
  mutable std::mutex FConnectionStringLock;  // guards FAdapterConnectionString
  std::string FAdapterConnectionString;
  std::unique_ptr<TTetheringManagerCommunicationThread> FCommThread;
};

}  // namespace tether
