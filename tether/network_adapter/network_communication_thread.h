#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tether/manager/communication_thread.h"
#include "tether/manager/manager_command.h"
#include "tether/platform/ip_version.h"

namespace tether {

class TTetheringCustomComm;
class TTetheringNetworkComm;
class TTetheringNetworkServerComm;

// The transport under the manager protocol on IP networks. It listens for
// manager commands on a TCP port and for discovery traffic on the same port
// of a datagram channel (the descendants add UDP or multicast), announces
// itself, learns its own address from its announcement coming back, queues
// whatever arrives and answers it in arrival order. Every outgoing command
// goes over one TCP client connection, kept open while the destination stays
// the same.
//
// Thread-safety: the socket threads (one per accepted TCP connection, one
// datagram listener) only enqueue, and set the adapter's connection string
// while learning the address. ProcessResponse runs on this thread only.
// DoSendCommand may come from any thread; FClientLock serialises it.
//
// REQUIRES: a descendant calls StopThread in its own destructor.
class TTetheringNetworkManagerCommunicationThread : public TTetheringManagerCommunicationThread {
 public:
  // A manager command longer than this, still without its "~", is dropped
  // and its connection closed.
  static constexpr std::size_t MaxMessageSize = std::size_t{1} << 20;
  // A manager command that stops arriving for this long is dropped likewise.
  static constexpr std::chrono::milliseconds MessageIdleLimit{5000};

  TTetheringNetworkManagerCommunicationThread(TTetheringAdapter* AnAdapter, TIPVersion AIPVersion);
  ~TTetheringNetworkManagerCommunicationThread() override;

  bool IsListening() const override;
  std::string GetRemoteConnectionString(const std::string& AConnection) const override { return AConnection; }
  void ProcessResponse(const std::string& AData, std::string& RemoteConnectionString, std::string& result) override;

  // A datagram from AConnection ("IP$Port" as the socket saw the sender).
  virtual void DoOnReceiveData(const std::string& AConnection, const std::vector<uint8_t>& AData);
  // Listens on ATarget, a port as decimal text.
  virtual bool StartListening(const std::string& ATarget);
  virtual void StopListening();
  // Sends a command text as datagrams to every manager port of AHost, or of
  // the broadcast address or multicast group when AHost is empty.
  virtual void BroadcastCommand(const std::string& AData, const std::string& AHost) = 0;

  // Reads one manager message from an accepted connection and queues its
  // commands; runs on that connection's thread.
  void DoOnExecute(TTetheringCustomComm& AConnection);
  // The host of the first "IP$Port" with the port of the second.
  static std::string MergeConnectionString(const std::string& AConnectionWithIP,
                                           const std::string& AConnectionWithPort);
  // The listening port as decimal text; empty before Execute found one.
  std::string ListeningTarget() const;
  TIPVersion IPVersion() const { return FIPVersion; }

 protected:
  // A line under the log item CommThread.
  static void LogCommThread(std::string_view APattern, std::initializer_list<std::string_view> AArgs = {});

  void Execute() override;
  void DoSendCommand(const std::string& AConnection, const std::string& AData) override;

 private:
  // Tries the manager ports in turn; true once one listens.
  bool ListenOnFirstFreePort();
  void Announce();
  void ProcessQueue();
  void EnqueueReceived(const std::string& AConnection, const std::string& ACommandText);
  // Own-address learning from a "TetheringNewManager" datagram; may change
  // the command's connection string and the working connection.
  void LearnOwnAddress(const std::string& AConnection, TTetheringManagerCommand& ACommand,
                       std::string& AWorkingConnection);
  // Handles the shutdown notice of another manager.
  void RemoteShutdown(const std::string& AManagerId);
  void NewManager(const TTetheringManagerCommand& ACommand, const std::string& AConnection);
  bool IsOwnIdentifier(const std::string& AIdentifier) const;
  void ForgetLastConnection();
  // REQUIRES: FClientLock held.
  void ConnectClientTo(const std::string& AConnection);

  TIPVersion FIPVersion;
  mutable std::mutex FTargetLock;  // guards FTarget
  std::string FTarget;
  std::unique_ptr<TTetheringNetworkServerComm> FServerComm;
  std::mutex FClientLock;  // guards FClientComm and FLastConnection; held for one whole send
  std::unique_ptr<TTetheringNetworkComm> FClientComm;
  std::string FLastConnection;
};

}  // namespace tether
