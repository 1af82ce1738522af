/*
 * Keeps the active flag around the start and stop hooks, so repeated starts or stops reach the
 * hooks only on a change, and passes connection events to the owner's handlers when they are set.
 */
#include "tether/comm/custom_server_comm.h"

namespace tether {

bool TTetheringCustomServerComm::StartServer() {
  if (!FActive) FActive = DoStartServer();
  return FActive;
}

void TTetheringCustomServerComm::StopServer() {
  if (!FActive) return;
  DoStopServer();
  FActive = false;
}

void TTetheringCustomServerComm::DoOnExecute(TTetheringCustomComm& AConnection) {
  if (OnExecute) OnExecute(AConnection);
}

void TTetheringCustomServerComm::DoOnConnect(TTetheringCustomComm& AConnection) {
  if (OnConnect) OnConnect(AConnection);
}

void TTetheringCustomServerComm::DoOnDisconnect(TTetheringCustomComm& AConnection) {
  if (OnDisconnect) OnDisconnect(AConnection);
}

}  // namespace tether
