#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "tether/platform/object.h"

namespace tether {

// Raised when a stream cannot do what was asked: a short read or write where
// the caller needs every byte, or a position before the start.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Beginning, Current, End };

// A sequence of bytes with a current position, read and written from there.
// Not thread-safe: a stream shared between threads is guarded by its users.
class TStream : public TObject {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to `count` bytes; fewer only when the end comes first.
  // Returns how many were read, 0 at or past the end.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes `count` bytes, growing the stream as needed; returns how many.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position and returns it. The position may lie past the end
  // (a later write fills the gap with zeros) but never before the start.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  // Cuts or extends (with zeros) the stream; a position past the new end
  // moves back to it.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position();
  void SetPosition(int64_t position);

  // Like Read and Write, but anything less than `count` raises EStreamError.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);

  // Copies `count` bytes from the source's position to this one, or with a
  // count of 0 everything from the source's position to its end. Works in
  // bounded slices, so a large stream never sits in memory whole. Returns the
  // number of bytes copied; a source that ends early raises EStreamError.
  int64_t CopyFrom(TStream& source, int64_t count);

 private:
  int64_t CopyCount(TStream& source, int64_t count);
  int64_t CopyToEnd(TStream& source);
};

}  // namespace tether
