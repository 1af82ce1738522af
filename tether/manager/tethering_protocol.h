#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tether/manager/transform_events.h"
#include "tether/platform/object.h"

namespace tether {

class TStream;
class TTetheringAdapter;
class TTetheringConnection;
class TTetheringProfile;

// The abstract base of every protocol: how a profile's commands, strings and
// streams travel over an adapter's channels. A protocol is made by name from
// TTetheringProtocols, in client role to reach one remote profile or in server
// role to listen for remote profiles. A protocol is used by one exchange at a
// time (its connection's lock sees to that for client roles).
class TTetheringProtocol : public TObject {
 public:
  TTetheringProtocol(TTetheringAdapter* AnAdapter, bool AsClient)
      : FAdapter(AnAdapter), FAsClient(AsClient) {}

  virtual std::string GetProtocolType() const = 0;
  virtual bool GetIsConnected() const = 0;
  virtual void StopCommunication() = 0;
  virtual void StartCommunication() = 0;
  // Client role: reaches the remote end named by AConnection.
  virtual bool Connect(TTetheringConnection& AConnection) = 0;
  virtual void Disconnect() = 0;
  // How remote profiles reach this protocol, given its adapter's own
  // connection string.
  virtual std::string GetConnectionString(const std::string& ManagerConnectionString) = 0;

  std::string ProtocolType() const { return GetProtocolType(); }
  bool IsConnected() const { return GetIsConnected(); }
  TTetheringAdapter* Adapter() const { return FAdapter; }
  bool AsClient() const { return FAsClient; }
  TTetheringProfile* Profile() const { return FProfile; }
  void SetProfile(TTetheringProfile* AProfile) { FProfile = AProfile; }

  void SendData(const std::vector<uint8_t>& AData) { DoSendData(AData); }
  void SendData(std::string_view AData);
  std::vector<uint8_t> ReceiveData() { return DoReceiveData(); }
  // Raises EEncodingError when the block is not UTF-8.
  std::string ReceiveStringData();
  bool SendStream(TStream& AStream) { return DoSendStream(AStream); }
  bool TransferStream(TStream& AStream) { return DoSendStream(AStream); }
  bool ReceiveStream(TStream& AStream) { return DoReceiveStream(AStream); }
  std::vector<uint8_t> ReadData() { return ReceiveData(); }
  std::string ReadStringData() { return ReceiveStringData(); }
  bool ReadStream(TStream& AStream) { return ReceiveStream(AStream); }

  // The manager's token for that remote manager and seed; empty without a
  // stored token or without a manager.
  std::string GenerateToken(const std::string& AManager, const std::string& Seed) const;
  // Len characters drawn like the adapter's random strings.
  static std::string GetRandomString(int Len);

  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;

 protected:
  virtual void DoSendData(const std::vector<uint8_t>& AData) = 0;
  virtual std::vector<uint8_t> DoReceiveData() = 0;
  virtual bool DoReceiveStream(TStream& AStream) = 0;
  virtual bool DoSendStream(TStream& AStream) = 0;

 private:
  TTetheringAdapter* FAdapter;            // not owned
  bool FAsClient;
  TTetheringProfile* FProfile = nullptr;  // not owned
};

}  // namespace tether
