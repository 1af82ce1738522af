#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tether/manager/profile_info.h"
#include "tether/manager/profile_registry.h"
#include "tether/manager/tethering_command.h"
#include "tether/manager/tethering_connection.h"
#include "tether/manager/tethering_protocol.h"
#include "tether/manager/transform_events.h"
#include "tether/platform/component.h"

namespace tether {

class TTetheringAdapter;
class TTetheringManager;

using TTetheringProfileEvent = std::function<void(TObject* Sender, const TTetheringProfileInfo& AProfileInfo)>;
// AllowConnect enters true; the handler may refuse the connection.
using TTetheringBeforeConnectEvent =
    std::function<void(TObject* Sender, const TTetheringProfileInfo& AProfileInfo, bool& AllowConnect)>;

// The abstract base of every profile: an application's end point inside a
// manager. It keeps one server-role protocol per implemented (protocol,
// adapter) pair whose adapter the manager runs, and one connection per remote
// profile it reaches. Concrete profiles register a factory in
// TTetheringProfiles under their type name.
//
// Properties and the lists are used from the application's thread; the
// connection map and the connected list are also changed by the threads that
// handle incoming commands, as the concrete profile arranges. Each
// connection's own lock serialises exchanges on it.
class TTetheringProfile : public TComponent {
 public:
  explicit TTetheringProfile(TComponent* AOwner,
                             std::vector<TTetheringProtocolAdapterPair> AllowedProtocolsAdapters = {});
  ~TTetheringProfile() override;

  virtual std::string GetProfileType() const = 0;
  // Connects to a remote profile; empty types let the profile choose.
  virtual bool Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType = "",
                       const std::string& AnAdapterType = "") = 0;
  virtual void Disconnect(const TTetheringProfileInfo& AProfile);
  // A notification sent to this profile through its manager.
  virtual void Notify(const std::string& ANotification, const std::string& Data) = 0;
  // The manager of that identifier is no longer paired.
  virtual void DisconnectFromManager(const std::string& AManagerIdentifier) = 0;
  // A copy of the connected list.
  virtual std::vector<TTetheringProfileInfo> GetConnectedProfiles() const;

  // Command exchanges. The forms taking a profile find (or make and connect)
  // its connection and hold that connection's lock around the exchange.
  // Failures run the communication-error handling and never escape; a failed
  // receive yields the command "Error".
  void SendCommand(const TTetheringProfileInfo& AProfile, const TTetheringCommand& ACommand);
  void SendCommand(TTetheringConnection& AConnection, const TTetheringCommand& ACommand);
  TTetheringCommand ReceiveCommand(const TTetheringProfileInfo& AProfile);
  TTetheringCommand ReceiveCommand(TTetheringConnection& AConnection);
  TTetheringCommand SendCommandWithResponse(const TTetheringProfileInfo& AProfile, const TTetheringCommand& ACommand);
  TTetheringCommand SendCommandWithResponse(TTetheringConnection& AConnection, const TTetheringCommand& ACommand);

  std::string ProfileType() const { return GetProfileType(); }
  const std::string& Identifier() const { return FIdentifier; }
  int32_t Version() const { return FVersion; }
  TTetheringManager* Manager() const { return FManager; }
  void SetManager(TTetheringManager* AManager);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  const std::string& Text() const { return FText; }
  void SetText(std::string Value) { FText = std::move(Value); }
  const std::string& Group() const { return FGroup; }
  void SetGroup(std::string Value) { FGroup = std::move(Value); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool SynchronizeEvents() const { return FSynchronizeEvents; }
  void SetSynchronizeEvents(bool Value) { FSynchronizeEvents = Value; }
  const std::vector<TTetheringProtocolAdapterPair>& ImplementedProtocolAdapters() const {
    return FImplementedProtocolAdapters;
  }
  void SetImplementedProtocolAdapters(std::vector<TTetheringProtocolAdapterPair> Value);
  // The server-role protocols.
  const std::vector<std::unique_ptr<TTetheringProtocol>>& Protocols() const { return FProtocols; }
  TTetheringProfileInfoList& ConnectedProfiles() { return FConnectedProfiles; }
  const TTetheringProfileInfoList& ConnectedProfiles() const { return FConnectedProfiles; }

  void SetName(const std::string& NewName) override;

  // Runs the profile's protocols while the manager listens.
  void StartCommunication();
  // Disconnects every connected profile, then stops the protocols.
  void StopCommunication();
  // Remakes the server-role protocols for the manager's adapters. Raises
  // ETetheringException "Manager property not assigned" without a manager.
  void SetupProtocols();
  void ClearProtocols();

  TTetheringProfileEvent OnDisconnect;
  TTetheringBeforeConnectEvent OnBeforeConnectProfile;
  TTetheringProfileEvent OnAfterConnectProfile;
  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Raise their events on the calling thread.
  virtual bool DoOnBeforeConnect(const TTetheringProfileInfo& AProfileInfo);
  virtual void DoOnAfterConnect(const TTetheringProfileInfo& AProfileInfo);
  virtual void DoOnDisconnect(const TTetheringProfileInfo& AProfileInfo);
  // Data that arrived for this profile on one of its protocols.
  virtual void DoIncomingData(TTetheringProtocol* AProtocol, const std::vector<uint8_t>& AData) = 0;
  virtual void AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo);
  virtual bool CheckProtocolAdapter(const std::string& AProtocolType, const std::string& AnAdapterType) const;
  // The manager's first adapter of that type, or null.
  virtual TTetheringAdapter* GetAdapter(const std::string& AnAdapterType) const;
  virtual TTetheringConnection* FindConnection(const TTetheringProfileInfo& AProfile) const;
  // Finds or makes the connection to AProfile (see the .cpp for the choice);
  // with Connect true also connects it, ending silently with EAbort after
  // reporting a communication error when that fails.
  virtual TTetheringConnection& GetConnectionTo(const TTetheringProfileInfo& AProfile,
                                                const std::string& AProtocolType,
                                                const std::string& AnAdapterType, bool Connect);
  virtual TTetheringCommand DoReceiveCommand(TTetheringConnection& AConnection);
  virtual void DoSendCommand(TTetheringConnection& AConnection, const TTetheringCommand& ACommand);
  virtual TTetheringCommand DoSendCommandWithResponse(TTetheringConnection& AConnection,
                                                      const TTetheringCommand& ACommand);
  virtual TTetheringProfileInfo FindProfileFromConnection(const TTetheringConnection& AConnection) const;

  // Whether that manager is paired with ours; case-insensitive.
  bool CheckManager(const std::string& AManagerID) const;
  // The first remote profile of our manager with that identifier, ignoring case.
  bool FindProfile(const std::string& AProfileId, TTetheringProfileInfo& AProfileInfo) const;
  bool IsProfileConnected(const TTetheringProfileInfo& AProfileInfo) const;
  void DoCommError(const TTetheringProfileInfo& AProfile);

  void SetVersion(int32_t Value) { FVersion = Value; }

 private:
  using TConnectionEntry = std::pair<TTetheringProfileInfo, std::unique_ptr<TTetheringConnection>>;

  std::unique_ptr<TTetheringConnection> MakeConnection(const TTetheringProfileInfo& AProfile,
                                                       const std::string& AProtocolType,
                                                       const std::string& AnAdapterType);

  std::vector<std::unique_ptr<TTetheringProtocol>> FProtocols;  // server role
  std::string FIdentifier;
  std::vector<TTetheringProtocolAdapterPair> FImplementedProtocolAdapters;
  TTetheringManager* FManager = nullptr;  // not owned
  bool FVisible = true;
  std::string FText;
  std::string FGroup;
  bool FEnabled = true;
  bool FSynchronizeEvents = true;
  TTetheringProfileInfoList FConnectedProfiles;
  std::vector<TConnectionEntry> FConnections;  // remote profile -> its connection, in making order
  int32_t FVersion = 0;
};

}  // namespace tether
