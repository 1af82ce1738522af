#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tether/manager/transform_events.h"
#include "tether/platform/object.h"

namespace tether {

class TTetheringCustomComm;

// Raised in the connection's own thread with the connection's channel.
using TServerCommExecuteEvent = std::function<void(TTetheringCustomComm& AConnection)>;
using TServerCommConnectEvent = std::function<void(TTetheringCustomComm& AConnection)>;
using TServerCommDisconnectEvent = std::function<void(TTetheringCustomComm& AConnection)>;

// The base of every server channel: listens on one target and turns what
// arrives into calls on its owner.
//
// Thread-safety: the owner starts, stops and sets the target from one thread
// at a time; Active may be read from any thread. Events come on the threads
// of the socket layer.
class TTetheringCustomServerComm : public TObject {
 public:
  TTetheringCustomServerComm() = default;
  ~TTetheringCustomServerComm() override = default;
  TTetheringCustomServerComm(const TTetheringCustomServerComm&) = delete;
  TTetheringCustomServerComm& operator=(const TTetheringCustomServerComm&) = delete;

  // Starts when inactive; returns whether it is active. A port that is taken
  // or another socket failure gives false; other failures raise.
  bool StartServer();
  // Does nothing when inactive.
  void StopServer();

  const std::string& Target() const { return FTarget; }
  // The network kinds read the target as a decimal port and raise
  // EConvertError for other text.
  virtual void SetTarget(const std::string& Value) { FTarget = Value; }
  bool Active() const { return FActive; }
  bool Secured() const { return FSecured; }
  void SetSecured(bool AValue) { FSecured = AValue; }

  // Copied into every channel of an accepted connection.
  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;

  TServerCommExecuteEvent OnExecute;
  TServerCommConnectEvent OnConnect;
  TServerCommDisconnectEvent OnDisconnect;

 protected:
  virtual bool DoStartServer() = 0;
  virtual void DoStopServer() = 0;
  virtual void DoOnExecute(TTetheringCustomComm& AConnection);
  virtual void DoOnConnect(TTetheringCustomComm& AConnection);
  virtual void DoOnDisconnect(TTetheringCustomComm& AConnection);

 private:
  std::string FTarget;
  std::atomic<bool> FActive{false};
  bool FSecured = false;
};

}  // namespace tether
