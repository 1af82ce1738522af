#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tether {

class TStream;

// The byte I/O of one TCP connection, made by a TTCPClient or by a
// TTCPServer for an accepted connection. Received bytes collect in an input
// buffer until taken. A counted stream is a 4-byte big-endian signed count,
// then exactly that many bytes.
//
// Failures raise ESocketError. Once the peer has closed, Connected is false
// and a write raises, so an owner learns of a dropped connection before it
// writes into it.
//
// Thread-safety: one thread at a time (the owner's); the layer that made the
// object may end the connection from another thread.
class TConnectionIO {
 public:
  static constexpr int DefaultReadTimeoutMs = 60000;

  struct TImpl;
  explicit TConnectionIO(std::unique_ptr<TImpl> AImpl);
  ~TConnectionIO();
  TConnectionIO(const TConnectionIO&) = delete;
  TConnectionIO& operator=(const TConnectionIO&) = delete;

  // Bytes received and not yet taken.
  std::size_t InputBufferSize() const;
  // Waits up to ATimeoutMs for bytes (not at all when some are buffered) and
  // appends what came; returns whether the buffer holds bytes. Returns at
  // once on a closed connection.
  bool CheckForData(int ATimeoutMs);
  // Takes the first ACount buffered bytes. REQUIRES: ACount <= InputBufferSize().
  std::vector<uint8_t> ReadBytes(std::size_t ACount);
  // Appends one counted stream to AStream at its position. A count below
  // zero or above AMaxSize closes the connection (it can no longer be in
  // step) and raises before anything is allocated.
  void ReadStream(TStream& AStream, int64_t AMaxSize);

  // Writes all of AData, with nothing added.
  void WriteBytes(const std::vector<uint8_t>& AData);
  // Writes AStream's size as the count, then the stream from position 0.
  // A stream of 2^31 bytes or more raises EStreamError before any byte goes.
  void WriteStream(TStream& AStream);

  // Ends the connection; the peer sees it closed.
  void Close();
  bool Connected();

  // How long a counted-stream read waits for its next bytes before it gives
  // up and closes the connection.
  int ReadTimeoutMs() const;
  void SetReadTimeoutMs(int AValue);

  // For the socket layer that made this object.
  TImpl& Impl() { return *FImpl; }

 private:
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
