/*
 * Blocking TCP I/O with length-prefixed stream framing. TImpl buffers input in Input, with the
 * consumed prefix ending at InputStart. Its Ended flag is set on peer close, error, timeout or
 * Close. TConnectionIO reads raw buffered bytes, or whole streams preceded by a 4-byte big-endian
 * count, and writes the same framing. FdLock guards the descriptor, so another thread can call
 * Shutdown to cut off a blocked reader. Attach resets the buffer and records the descriptor of a
 * newly connected socket.
 */
#include "tether/platform/connection_io.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "tether/platform/detail/connection_io_impl.h"
#include "tether/platform/socket_error.h"
#include "tether/platform/stream.h"

namespace tether {
namespace {

using detail::TReadiness;

constexpr std::size_t ChunkSize = 64 * 1024;
constexpr std::size_t CountSize = 4;

// Big-endian, e.g. 300 gives 00 00 01 2C; a negative count keeps its two's-complement bits.
std::array<uint8_t, CountSize> EncodeCount(int32_t ACount) {
  const auto value = static_cast<uint32_t>(ACount);
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

// Inverse of EncodeCount; FF FF FF FF decodes to -1, which ReadStream refuses.
int32_t DecodeCount(const std::array<uint8_t, CountSize>& ABytes) {
  const uint32_t value = (uint32_t{ABytes[0]} << 24) | (uint32_t{ABytes[1]} << 16) | (uint32_t{ABytes[2]} << 8) |
                         uint32_t{ABytes[3]};
  return static_cast<int32_t>(value);
}

}  // namespace

// --- TConnectionIO::TImpl --------------------------------------------------

void TConnectionIO::TImpl::Attach() {
  asio::error_code ignored;
  // Requests and replies go in strict turns; small writes must not wait.
  Socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  {
    std::lock_guard<std::mutex> guard(FdLock);
    // Copied under FdLock so that Shutdown on another thread reads a consistent value.
    Fd = Socket.native_handle();
  }
  Input.clear();
  InputStart = 0;
  Ended = false;
}

void TConnectionIO::TImpl::Shutdown() {
  std::lock_guard<std::mutex> guard(FdLock);
  if (Fd >= 0) ::shutdown(Fd, SHUT_RDWR);
}

void TConnectionIO::TImpl::CloseSocket() {
  std::lock_guard<std::mutex> guard(FdLock);
  asio::error_code ignored;
  Socket.close(ignored);
  Fd = -1;
  Ended = true;
}

detail::TReadiness TConnectionIO::TImpl::WaitSocket(int ATimeoutMs) {
  if (Ended) return TReadiness::Ready;
  return detail::WaitReadable(Fd, ATimeoutMs);
}

void TConnectionIO::TImpl::Fill() {
  if (Ended) return;
  asio::error_code error;
  // The number of bytes readable without blocking; it only sizes the read below.
  const std::size_t available = Socket.available(error);
  if (error) {
    Ended = true;
    return;
  }
  // Once the buffer is fully consumed it is reset, so Input does not keep growing.
  if (InputStart > 0 && InputStart == Input.size()) {
    Input.clear();
    InputStart = 0;
  }
  // At least one byte, so a readable socket with nothing pending still reads and detects end of
  // stream. At most ChunkSize, e.g. 200000 available gives a 65536-byte read.
  const std::size_t want = std::clamp<std::size_t>(available, 1, ChunkSize);
  const std::size_t old = Input.size();
  Input.resize(old + want);
  const std::size_t got = Socket.read_some(asio::buffer(Input.data() + old, want), error);
  Input.resize(old + got);
  // Nothing on a readable socket is the peer's close (or a failure).
  if (error || got == 0) Ended = true;
}

void TConnectionIO::TImpl::Poll() {
  if (!Ended && WaitSocket(0) == TReadiness::Ready) Fill();
}

void TConnectionIO::TImpl::Take(uint8_t* ADest, std::size_t ACount) {
  if (ACount == 0) return;
  // Callers pass at most Buffered() bytes.
  std::memcpy(ADest, Input.data() + InputStart, ACount);
  InputStart += ACount;
  if (InputStart == Input.size()) {
    Input.clear();
    InputStart = 0;
  }
}

void TConnectionIO::TImpl::ReadExact(uint8_t* ADest, std::size_t ACount) {
  for (;;) {
    const std::size_t part = std::min(Buffered(), ACount);
    Take(ADest, part);
    ADest += part;
    ACount -= part;
    if (ACount == 0) return;
    // ADest may already hold part of the requested bytes when this throws.
    if (Ended) throw ESocketError("Connection closed");
    if (WaitSocket(ReadTimeoutMs) == TReadiness::Timeout) {
      // The socket is shut down so the half-read frame can never be taken as the start of the next
      // one.
      Shutdown();
      Ended = true;
      throw ESocketError("Read timed out");
    }
    Fill();
  }
}

void TConnectionIO::TImpl::WriteAll(const uint8_t* AData, std::size_t ACount) {
  // A peer that has closed makes the write fail here rather than vanish.
  Poll();
  if (Ended) throw ESocketError("Not connected");
  asio::error_code error;
  asio::write(Socket, asio::buffer(AData, ACount), error);
  if (error) {
    Ended = true;
    detail::RaiseSocketError("Could not write", error);
  }
}

// --- TConnectionIO ---------------------------------------------------------

TConnectionIO::TConnectionIO(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}

TConnectionIO::~TConnectionIO() = default;

std::size_t TConnectionIO::InputBufferSize() const { return FImpl->Buffered(); }

bool TConnectionIO::CheckForData(int ATimeoutMs) {
  // With data already buffered, only a 0 ms poll is made, so the call returns at once.
  if (FImpl->WaitSocket(FImpl->Buffered() > 0 ? 0 : ATimeoutMs) == TReadiness::Ready) FImpl->Fill();
  return FImpl->Buffered() > 0;
}

std::vector<uint8_t> TConnectionIO::ReadBytes(std::size_t ACount) {
  // Never waits on the socket; CheckForData fills the buffer first.
  if (ACount > FImpl->Buffered()) throw ESocketError("Fewer bytes buffered than asked for");
  std::vector<uint8_t> bytes(ACount);
  FImpl->Take(bytes.data(), ACount);
  return bytes;
}

void TConnectionIO::ReadStream(TStream& AStream, int64_t AMaxSize) {
  std::array<uint8_t, CountSize> header{};
  FImpl->ReadExact(header.data(), header.size());
  const int32_t count = DecodeCount(header);
  // AMaxSize bounds what a peer can make this read. The connection closes because the unread
  // payload leaves the framing out of step.
  if (count < 0 || count > AMaxSize) {
    Close();
    throw ESocketError("Refused a stream of " + std::to_string(count) + " bytes");
  }
  // Capped at ChunkSize; a count of 0 gives an empty vector and the loop does not run.
  std::vector<uint8_t> chunk(std::min<std::size_t>(static_cast<std::size_t>(count), ChunkSize));
  for (auto left = static_cast<std::size_t>(count); left > 0;) {
    const std::size_t part = std::min(left, chunk.size());
    FImpl->ReadExact(chunk.data(), part);
    AStream.WriteBuffer(chunk.data(), part);
    left -= part;
  }
}

void TConnectionIO::WriteBytes(const std::vector<uint8_t>& AData) { FImpl->WriteAll(AData.data(), AData.size()); }

void TConnectionIO::WriteStream(TStream& AStream) {
  const int64_t size = AStream.Size();
  // The count field is a signed 32-bit value.
  if (size > std::numeric_limits<int32_t>::max()) {
    throw EStreamError("A stream of " + std::to_string(size) + " bytes is too large to send");
  }
  const std::array<uint8_t, CountSize> header = EncodeCount(static_cast<int32_t>(size));
  FImpl->WriteAll(header.data(), header.size());
  try {
    // The whole stream is sent from position 0, whatever its current position.
    AStream.SetPosition(0);
    std::vector<uint8_t> chunk(std::min<std::size_t>(static_cast<std::size_t>(size), ChunkSize));
    for (auto left = static_cast<std::size_t>(size); left > 0;) {
      const std::size_t part = std::min(left, chunk.size());
      AStream.ReadBuffer(chunk.data(), part);
      FImpl->WriteAll(chunk.data(), part);
      left -= part;
    }
  } catch (...) {
    // The count has gone out; the peer can no longer find the next block.
    Close();
    throw;
  }
}

void TConnectionIO::Close() {
  FImpl->Shutdown();
  // Only Ended and a shutdown are set here; the socket itself stays open until CloseSocket.
  FImpl->Ended = true;
}

bool TConnectionIO::Connected() {
  // Polling lets a peer's close show up without a read; any pending bytes land in the buffer.
  FImpl->Poll();
  return !FImpl->Ended;
}

int TConnectionIO::ReadTimeoutMs() const { return FImpl->ReadTimeoutMs; }

void TConnectionIO::SetReadTimeoutMs(int AValue) { FImpl->ReadTimeoutMs = AValue; }

}  // namespace tether
