#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tether/manager/transform_events.h"
#include "tether/platform/object.h"

namespace tether {

class TStream;

// One byte pipe between two peers. Data blocks cross unframed; a stream
// crosses as a 4-byte big-endian signed count and exactly that many bytes.
// Every block and stream passes through the four optional transforms.
//
// Thread-safety: none. The owner serialises all use of one channel.
class TTetheringCustomComm : public TObject {
 public:
  // The largest count a counted stream can carry.
  static constexpr int64_t MaxWireStreamSize = std::numeric_limits<int32_t>::max();

  TTetheringCustomComm() = default;
  ~TTetheringCustomComm() override = default;
  TTetheringCustomComm(const TTetheringCustomComm&) = delete;
  TTetheringCustomComm& operator=(const TTetheringCustomComm&) = delete;

  // True when connected to ATarget; never raises.
  bool Connect(const std::string& ATarget);
  // Swallows every failure.
  void Disconnect();
  // Disconnects if connected, then connects to the last target again.
  bool ReConnect();
  bool Connected() { return GetConnected(); }

  // Waits a short while for bytes; empty when none came or the link is dead.
  std::vector<uint8_t> ReadData();
  void WriteData(const std::vector<uint8_t>& AData);
  // Appends one counted stream to AStream. A count below zero or above
  // MaxStreamSize is refused before anything is allocated.
  void ReadStream(TStream& AStream);
  // Writes the whole of AStream, from its first byte, with its count.
  void WriteStream(TStream& AStream);

  bool Secured() const { return FSecured; }
  void SetSecured(bool AValue) { FSecured = AValue; }
  const std::string& Target() const { return FTarget; }
  int64_t MaxStreamSize() const { return FMaxStreamSize; }
  void SetMaxStreamSize(int64_t AValue) { FMaxStreamSize = AValue; }

  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;

 protected:
  virtual bool DoConnect(const std::string& ATarget) = 0;
  virtual void DoDisconnect() = 0;
  virtual bool GetConnected() = 0;
  virtual std::vector<uint8_t> DoReadData() = 0;
  virtual void DoWriteData(const std::vector<uint8_t>& AData) = 0;
  virtual void DoReadStream(TStream& AStream) = 0;
  virtual void DoWriteStream(TStream& AStream) = 0;

 private:
  bool FSecured = false;
  std::string FTarget;
  int64_t FMaxStreamSize = MaxWireStreamSize;
};

}  // namespace tether
