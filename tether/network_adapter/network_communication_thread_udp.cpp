/*
 * UDP variant of the network manager transport. It owns a UDP server channel whose datagrams go to
 * DoOnReceiveData, and it runs that channel alongside the base TCP listener on the same port.
 */
#include "tether/network_adapter/network_communication_thread_udp.h"

#include "tether/comm/network_server_comm_udp.h"
#include "tether/consts.h"
#include "tether/platform/utf8.h"

namespace tether {

TTetheringNetworkManagerCommunicationThread_UDP::TTetheringNetworkManagerCommunicationThread_UDP(
    TTetheringAdapter* AnAdapter, TIPVersion AIPVersion)
    : TTetheringNetworkManagerCommunicationThread(AnAdapter, AIPVersion),
      FServerCommUDP(std::make_unique<TTetheringNetworkServerCommUDP>(AIPVersion)) {
  // Set once the channel exists; the lambda captures this, so the channel must not outlive the
  // object.
  FServerCommUDP->OnUDPData = [this](const std::string& AConnection, const std::vector<uint8_t>& AData) {
    DoOnReceiveData(AConnection, AData);
  };
}

TTetheringNetworkManagerCommunicationThread_UDP::~TTetheringNetworkManagerCommunicationThread_UDP() {
  // The thread uses the UDP channel until it ends.
  StopThread();
}

bool TTetheringNetworkManagerCommunicationThread_UDP::IsListening() const {
  // True only while both the base TCP listener and the UDP channel are active.
  return TTetheringNetworkManagerCommunicationThread::IsListening() && FServerCommUDP->Active();
}

bool TTetheringNetworkManagerCommunicationThread_UDP::StartListening(const std::string& ATarget) {
  LogCommThread(LogUDPStartListening);
  FServerCommUDP->SetTarget(ATarget);
  // The UDP server starts only if the base TCP listener started; otherwise the result is false.
  return TTetheringNetworkManagerCommunicationThread::StartListening(ATarget) && FServerCommUDP->StartServer();
}

void TTetheringNetworkManagerCommunicationThread_UDP::StopListening() {
  LogCommThread(LogUDPStopListening);
  // The UDP channel stops before the base listener, the reverse of the start order.
  FServerCommUDP->StopServer();
  TTetheringNetworkManagerCommunicationThread::StopListening();
}

void TTetheringNetworkManagerCommunicationThread_UDP::BroadcastCommand(const std::string& AData,
                                                                      const std::string& AHost) {
  // The text is sent as UTF-8 bytes to each port from ManagerPortFirst to ManagerPortLast.
  FServerCommUDP->BroadcastData(Utf8ToBytes(AData), AHost, ManagerPortFirst, ManagerPortLast);
}

}  // namespace tether
