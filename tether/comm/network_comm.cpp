/*
 * Implements the TCP channel's hooks in two roles. The client role parses a "host$port" target and
 * owns a TCP client. The accepted role works only through I/O handed in by a server. After a
 * client connect that raises nothing, FIOHandler points at the client's I/O, so reads and writes
 * go through one handler in both roles; with no handler they do nothing.
 */
#include "tether/comm/network_comm.h"

#include "tether/comm/detail/comm_log.h"
#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/platform/connection_io.h"
#include "tether/platform/convert.h"
#include "tether/platform/format.h"
#include "tether/platform/tcp_client.h"

namespace tether {
namespace {

// A read waits this long for its first bytes.
constexpr int ReadWaitMs = 2000;
constexpr int ConnectTimeoutMs = 5000;

// Digits only: no sign, no spaces, nothing after.
int DecimalPort(std::string_view AText) {
  // Example: "8080" gives 8080, while "+80", " 80" and "" raise EConvertError before StrToInt sees
  // them.
  const bool digits = !AText.empty() && AText.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) throw EConvertError(Format("'%s' is not a valid integer value", {AText}));
  return StrToInt(AText);
}

}  // namespace

TTetheringNetworkComm::TTetheringNetworkComm(TConnectionIO* AIOHandler, std::string ARemoteConnectionString,
                                             TIPVersion AIPVersion)
    : FIPVersion(AIPVersion), FIOHandler(AIOHandler), FRemoteConnectionString(std::move(ARemoteConnectionString)) {}

TTetheringNetworkComm::~TTetheringNetworkComm() {
  Disconnect();
  FTCPClient.reset();
  FIOHandler = nullptr;
}

bool TTetheringNetworkComm::DoConnect(const std::string& ATarget) {
  // The client is made once and reused, so a later connect to the same host and port only
  // reconnects if the link dropped.
  if (!FTCPClient) FTCPClient = std::make_unique<TTCPClient>(FIPVersion);
  FTCPClient->SetConnectTimeoutMs(ConnectTimeoutMs);
  // Only the first separator splits host from port: "::1$8080" gives host "::1" and port 8080. A
  // target without one raises, which Connect turns into false.
  const std::size_t separator = ATarget.find(ConnectionStringSeparator);
  if (separator == std::string::npos) throw ETetheringCommException(Format(SInvalidNetworkTarget, {ATarget}));
  const std::string host = ATarget.substr(0, separator);
  const int port = DecimalPort(std::string_view(ATarget).substr(separator + 1));
  try {
    if (FTCPClient->Host() != host || FTCPClient->Port() != port) {
      if (FTCPClient->Connected()) FTCPClient->Disconnect();
      FTCPClient->SetHost(host);
      FTCPClient->SetPort(port);
      FTCPClient->Connect();
    } else if (!FTCPClient->Connected()) {
      FTCPClient->Connect();
    }
    const bool result = GetConnected();
    // Taken whether or not the connect succeeded, so the I/O hooks use the client's current I/O.
    FIOHandler = &FTCPClient->IOHandler();
    return result;
  } catch (...) {
    return false;
  }
}

void TTetheringNetworkComm::DoDisconnect() {
  try {
    if (FTCPClient) {
      FTCPClient->Disconnect();
    } else if (FIOHandler) {
      FIOHandler->Close();
    }
  } catch (...) {
    // Disconnecting never fails for the caller.
  }
}

bool TTetheringNetworkComm::GetConnected() {
  try {
    if (FTCPClient) return FTCPClient->Connected();
    return FIOHandler != nullptr && FIOHandler->Connected();
  } catch (...) {
    // A failing status query drops the link before reporting false.
    DoDisconnect();
    return false;
  }
}

std::vector<uint8_t> TTetheringNetworkComm::DoReadData() {
  // Waits up to ReadWaitMs, then takes everything already buffered; no data or no handler gives an
  // empty block.
  if (!FIOHandler || !FIOHandler->CheckForData(ReadWaitMs)) return {};
  std::vector<uint8_t> bytes = FIOHandler->ReadBytes(FIOHandler->InputBufferSize());
  if (detail::LoggingComm()) detail::LogComm(LogDoReadData, {FRemoteConnectionString, detail::CommLogText(bytes)});
  return bytes;
}

void TTetheringNetworkComm::DoWriteData(const std::vector<uint8_t>& AData) {
  if (!FIOHandler) return;
  if (detail::LoggingComm()) detail::LogComm(LogDoWriteData, {FRemoteConnectionString, detail::CommLogText(AData)});
  FIOHandler->WriteBytes(AData);
}

void TTetheringNetworkComm::DoReadStream(TStream& AStream) {
  if (FIOHandler) FIOHandler->ReadStream(AStream, MaxStreamSize());
}

void TTetheringNetworkComm::DoWriteStream(TStream& AStream) {
  if (FIOHandler) FIOHandler->WriteStream(AStream);
}

}  // namespace tether
