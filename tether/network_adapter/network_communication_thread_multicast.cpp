/*
 * Multicast variant of the network manager transport. It owns a multicast server channel and feeds
 * every datagram arriving on it into the base class's DoOnReceiveData. It starts, stops and
 * reports that channel together with the base TCP listener, so it counts as listening only while
 * both are active.
 */
#include "tether/network_adapter/network_communication_thread_multicast.h"

#include "tether/comm/network_server_comm_multicast.h"
#include "tether/consts.h"
#include "tether/manager/tethering_log.h"
#include "tether/platform/format.h"
#include "tether/platform/utf8.h"

namespace tether {
namespace {

// Logs the start of the construction, before the base part exists.
TTetheringAdapter* LoggedCreating(TTetheringAdapter* AnAdapter, TIPVersion AIPVersion) {
  // The message is formatted only when the CommThread log item is on.
  if (TTetheringLog::IsLoggingItem(TTetheringLogItem::CommThread)) {
    TTetheringLog::Log(Format(LogCreatingMulticastThread, {IPVersionName(AIPVersion)}));
  }
  return AnAdapter;
}

}  // namespace

TTetheringNetworkManagerCommunicationThread_Multicast::TTetheringNetworkManagerCommunicationThread_Multicast(
    TTetheringAdapter* AnAdapter, TIPVersion AIPVersion)
    : TTetheringNetworkManagerCommunicationThread(LoggedCreating(AnAdapter, AIPVersion), AIPVersion),
      FServerCommMulticast(std::make_unique<TTetheringNetworkServerCommMulticast>(AIPVersion)) {
  // Set in the constructor body, after FServerCommMulticast exists; the lambda captures this, so
  // the channel must not outlive the object.
  FServerCommMulticast->OnMulticastData = [this](const std::string& AConnection, const std::vector<uint8_t>& AData) {
    DoOnReceiveData(AConnection, AData);
  };
  LogCommThread(LogCreatedMulticastThread, {IPVersionName(AIPVersion)});
}

TTetheringNetworkManagerCommunicationThread_Multicast::~TTetheringNetworkManagerCommunicationThread_Multicast() {
  // The thread uses the multicast channel until it ends.
  StopThread();
}

bool TTetheringNetworkManagerCommunicationThread_Multicast::IsListening() const {
  return TTetheringNetworkManagerCommunicationThread::IsListening() && FServerCommMulticast->Active();
}

bool TTetheringNetworkManagerCommunicationThread_Multicast::StartListening(const std::string& ATarget) {
  LogCommThread(LogMulticastStartListening);
  // The multicast channel gets the same port as the TCP listener before either is started.
  FServerCommMulticast->SetTarget(ATarget);
  // The base listener starts first; if it fails, the && skips starting the multicast server and
  // the result is false.
  const bool listening =
      TTetheringNetworkManagerCommunicationThread::StartListening(ATarget) && FServerCommMulticast->StartServer();
  LogCommThread(LogMulticastStartListeningResult, {listening ? LogTrue : LogFalse});
  return listening;
}

void TTetheringNetworkManagerCommunicationThread_Multicast::StopListening() {
  // Shutdown runs in the reverse order of StartListening: the multicast channel first, then the
  // base TCP listener.
  LogCommThread(LogMulticastStopListening);
  FServerCommMulticast->StopServer();
  TTetheringNetworkManagerCommunicationThread::StopListening();
}

void TTetheringNetworkManagerCommunicationThread_Multicast::BroadcastCommand(const std::string& AData,
                                                                            const std::string& AHost) {
  // The text goes out as UTF-8 bytes to every port from ManagerPortFirst to ManagerPortLast, so a
  // manager listening on any port in that range hears it.
  FServerCommMulticast->MulticastData(Utf8ToBytes(AData), AHost, ManagerPortFirst, ManagerPortLast);
}

}  // namespace tether
