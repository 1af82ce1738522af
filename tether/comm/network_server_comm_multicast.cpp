/*
 * Multicast discovery channel. A sender and a receiver share one port and the group that matches
 * the IP version, and the receiver's datagrams reach the owner through OnMulticastData with the
 * sender as "IP$Port". Starting opens the sender, then the receiver; any failure stops both, with
 * socket errors giving false and others raising. MulticastData may move the sender to another
 * group and sends the same block once to each port in a range.
 */
#include "tether/comm/network_server_comm_multicast.h"

#include "tether/comm/detail/comm_log.h"
#include "tether/comm/network_connection_string.h"
#include "tether/consts.h"
#include "tether/platform/convert.h"
#include "tether/platform/multicast_receiver.h"
#include "tether/platform/multicast_sender.h"
#include "tether/platform/socket_error.h"

namespace tether {

std::string_view TetheringMulticastGroup(TIPVersion AIPVersion) {
  return AIPVersion == TIPVersion::IP_IPv6 ? MulticastGroupV6 : MulticastGroupV4;
}

TTetheringNetworkServerCommMulticast::TTetheringNetworkServerCommMulticast(TIPVersion AIPVersion)
    : FIPVersion(AIPVersion),
      FMulticastServer(std::make_unique<TMulticastSender>(AIPVersion)),
      FMulticastClient(std::make_unique<TMulticastReceiver>(AIPVersion)) {
  FMulticastClient->OnMulticast = [this](const std::vector<uint8_t>& AData, const std::string& APeerIP,
                                         int APeerPort) { DoMulticastRead(AData, APeerIP, APeerPort); };
  // Both sides start on the default group for the IP version; only the sender is moved later, by
  // MulticastData.
  const std::string group(TetheringMulticastGroup(AIPVersion));
  FMulticastServer->SetGroup(group);
  FMulticastClient->SetGroup(group);
}

TTetheringNetworkServerCommMulticast::~TTetheringNetworkServerCommMulticast() {
  FMulticastClient.reset();
  FMulticastServer.reset();
}

void TTetheringNetworkServerCommMulticast::SetTarget(const std::string& Value) {
  TTetheringCustomServerComm::SetTarget(Value);
  const int port = StrToInt(Value);
  FMulticastServer->SetPort(port);
  FMulticastClient->SetDefaultPort(port);
}

int TTetheringNetworkServerCommMulticast::MulticastPort() const { return FMulticastServer->Port(); }

bool TTetheringNetworkServerCommMulticast::DoStartServer() {
  try {
    FMulticastServer->Start();
    FMulticastClient->Start();
    return true;
  } catch (const ESocketError&) {
    // Stopping both undoes a sender that started before the receiver failed.
    DoStopServer();
    return false;
  } catch (...) {
    DoStopServer();
    throw;
  }
}

void TTetheringNetworkServerCommMulticast::DoStopServer() {
  FMulticastClient->Stop();
  FMulticastServer->Stop();
}

void TTetheringNetworkServerCommMulticast::MulticastData(const std::vector<uint8_t>& AData, const std::string& AHost,
                                                         int InitialPort, int FinalPort) {
  if (detail::LoggingComm()) detail::LogComm(LogMulticastData, {AHost, detail::CommLogText(AData)});
  // An empty host puts the sender back on the default group, undoing a group set by an earlier
  // call; the group is reassigned only when it differs.
  if (!AHost.empty()) {
    FMulticastServer->SetGroup(AHost);
  } else if (FMulticastServer->Group() != TetheringMulticastGroup(FIPVersion)) {
    FMulticastServer->SetGroup(std::string(TetheringMulticastGroup(FIPVersion)));
  }
  // The range is inclusive: 3000 to 3002 sends three datagrams, and a FinalPort below InitialPort
  // sends none.
  for (int port = InitialPort; port <= FinalPort; ++port) FMulticastServer->Send(AData, port);
}

void TTetheringNetworkServerCommMulticast::DoMulticastRead(const std::vector<uint8_t>& AData,
                                                           const std::string& APeerIP, int APeerPort) {
  const bool logging = detail::LoggingComm();
  const std::string text = logging ? detail::CommLogText(AData) : std::string();
  if (logging) detail::LogComm(LogMulticastReadIn, {APeerIP, std::to_string(APeerPort), text});
  std::string connection;
  // Empty datagrams are logged but not passed on, and the out line then shows an empty connection.
  if (OnMulticastData && !AData.empty()) {
    connection = NetworkConnectionString(APeerIP, APeerPort);
    OnMulticastData(connection, AData);
  }
  if (logging) detail::LogComm(LogMulticastReadOut, {connection, text});
}

}  // namespace tether
