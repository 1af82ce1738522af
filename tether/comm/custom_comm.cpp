/*
 * Wraps the hooks of a concrete channel with what every kind shares. Connect, Disconnect and
 * ReConnect catch every exception. Each block or stream passes through its optional transform, and
 * blocks are logged on the owner's side of that transform: after it on receive, before it on send.
 */
#include "tether/comm/custom_comm.h"

#include "tether/comm/detail/comm_log.h"
#include "tether/consts.h"
#include "tether/platform/memory_stream.h"

namespace tether {

bool TTetheringCustomComm::Connect(const std::string& ATarget) {
  try {
    // The same live target returns at once; any other target drops the old link first. FTarget is
    // stored even if DoConnect then fails, so ReConnect retries it.
    if (ATarget == FTarget && Connected()) return true;
    if (Connected()) Disconnect();
    FTarget = ATarget;
    return DoConnect(ATarget);
  } catch (...) {
    return false;
  }
}

void TTetheringCustomComm::Disconnect() {
  try {
    DoDisconnect();
  } catch (...) {
    // Disconnecting never fails for the caller.
  }
}

bool TTetheringCustomComm::ReConnect() {
  try {
    if (Connected()) Disconnect();
  } catch (...) {
    // A failure while asking counts as not connected.
  }
  return Connect(FTarget);
}

std::vector<uint8_t> TTetheringCustomComm::ReadData() {
  std::vector<uint8_t> result = DoReadData();
  if (OnAfterReceiveData) result = OnAfterReceiveData(this, result);
  if (!result.empty() && detail::LoggingComm()) detail::LogComm(LogCommReadData, {detail::CommLogText(result)});
  return result;
}

void TTetheringCustomComm::WriteData(const std::vector<uint8_t>& AData) {
  if (detail::LoggingComm()) detail::LogComm(LogCommWriteData, {detail::CommLogText(AData)});
  if (OnBeforeSendData) {
    DoWriteData(OnBeforeSendData(this, AData));
  } else {
    DoWriteData(AData);
  }
}

void TTetheringCustomComm::ReadStream(TStream& AStream) {
  if (!OnAfterReceiveStream) {
    DoReadStream(AStream);
    return;
  }
  // With a receive transform, the raw stream lands in a buffer and the transform writes its result
  // into AStream.
  TMemoryStream received;
  DoReadStream(received);
  OnAfterReceiveStream(this, received, AStream);
}

void TTetheringCustomComm::WriteStream(TStream& AStream) {
  if (!OnBeforeSendStream) {
    DoWriteStream(AStream);
    return;
  }
  TMemoryStream transformed;
  OnBeforeSendStream(this, AStream, transformed);
  DoWriteStream(transformed);
}

}  // namespace tether
