#pragma once

#include <string>

#include "tether/manager/transform_events.h"
#include "tether/platform/object.h"

namespace tether {

class TTetheringAdapter;
class TTetheringProfile;

// The abstract base of every protocol: how a profile's commands, strings and
// streams travel over an adapter's channels. A protocol is made by name from
// TTetheringProtocols, in client role to reach one remote profile or in server
// role to listen for remote profiles.
class TTetheringProtocol : public TObject {
 public:
  TTetheringProtocol(TTetheringAdapter* AnAdapter, bool AsClient)
      : FAdapter(AnAdapter), FAsClient(AsClient) {}

  virtual std::string GetProtocolType() const = 0;
  virtual bool GetIsConnected() const = 0;
  virtual void StopCommunication() = 0;
  virtual void StartCommunication() = 0;

  std::string ProtocolType() const { return GetProtocolType(); }
  bool IsConnected() const { return GetIsConnected(); }
  TTetheringAdapter* Adapter() const { return FAdapter; }
  bool AsClient() const { return FAsClient; }
  TTetheringProfile* Profile() const { return FProfile; }
  void SetProfile(TTetheringProfile* AProfile) { FProfile = AProfile; }

  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;

 private:
  TTetheringAdapter* FAdapter;            // not owned
  bool FAsClient;
  TTetheringProfile* FProfile = nullptr;  // not owned
};

}  // namespace tether
