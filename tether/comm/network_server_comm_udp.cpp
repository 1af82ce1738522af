/*
 * Adapts a UDP server socket to the server-channel interface. The constructor routes every
 * datagram the socket reads to DoUDPRead, which turns the sender's IP and port into a connection
 * string and hands non-empty data to OnUDPData. SetTarget takes the listening port from the target
 * text, and start and stop go straight to the socket object. BroadcastData sends one datagram per
 * port of a range.
 */
#include "tether/comm/network_server_comm_udp.h"

#include "tether/comm/detail/comm_log.h"
#include "tether/comm/network_connection_string.h"
#include "tether/consts.h"
#include "tether/platform/convert.h"
#include "tether/platform/socket_error.h"
#include "tether/platform/udp_server.h"

namespace tether {

TTetheringNetworkServerCommUDP::TTetheringNetworkServerCommUDP(TIPVersion AIPVersion)
    : FIPVersion(AIPVersion), FUDPServer(std::make_unique<TUDPServer>(AIPVersion)) {
  // The lambda captures this, so the socket object must not call it once this object is gone; the
  // destructor stops the server before releasing FUDPServer for that reason.
  FUDPServer->OnRead = [this](const std::vector<uint8_t>& AData, const std::string& APeerIP, int APeerPort) {
    DoUDPRead(AData, APeerIP, APeerPort);
  };
}

TTetheringNetworkServerCommUDP::~TTetheringNetworkServerCommUDP() {
  StopServer();
  FUDPServer.reset();
}

void TTetheringNetworkServerCommUDP::SetTarget(const std::string& Value) {
  TTetheringCustomServerComm::SetTarget(Value);
  // The target is the port as decimal text, e.g. "2020" sets port 2020.
  FUDPServer->SetPort(StrToInt(Value));
}

int TTetheringNetworkServerCommUDP::UDPPort() const { return FUDPServer->Port(); }

bool TTetheringNetworkServerCommUDP::DoStartServer() {
  try {
    FUDPServer->Start();
    return true;
  } catch (const ESocketError&) {
    return false;
  }
}

void TTetheringNetworkServerCommUDP::DoStopServer() { FUDPServer->Stop(); }

void TTetheringNetworkServerCommUDP::BroadcastData(const std::vector<uint8_t>& AData, const std::string& AHost,
                                                   int InitialPort, int FinalPort) {
  if (detail::LoggingComm()) detail::LogComm(LogBroadcastData, {AHost, detail::CommLogText(AData)});
  if (AHost.empty()) {
    const std::string_view address = FIPVersion == TIPVersion::IP_IPv6 ? BroadcastAddressV6 : BroadcastAddressV4;
    // A range with InitialPort above FinalPort sends nothing; 2020 to 2039 sends twenty datagrams.
    for (int port = InitialPort; port <= FinalPort; ++port) FUDPServer->Broadcast(AData, port, std::string(address));
  } else {
    for (int port = InitialPort; port <= FinalPort; ++port) FUDPServer->Send(AHost, port, AData);
  }
}

void TTetheringNetworkServerCommUDP::DoUDPRead(const std::vector<uint8_t>& AData, const std::string& APeerIP,
                                               int APeerPort) {
  const bool logging = detail::LoggingComm();
  // The data is rendered once and shared by both log lines, and only when logging is on.
  const std::string text = logging ? detail::CommLogText(AData) : std::string();
  if (logging) detail::LogComm(LogUDPReadIn, {APeerIP, text});
  std::string connection;
  // An empty datagram is not delivered, and the OUT log line then shows an empty connection.
  if (OnUDPData && !AData.empty()) {
    connection = NetworkConnectionString(APeerIP, APeerPort);
    OnUDPData(connection, AData);
  }
  if (logging) detail::LogComm(LogUDPReadOut, {connection, text});
}

}  // namespace tether
