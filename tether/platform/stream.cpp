/*
 * Builds the base stream's helpers on the virtual Read, Write and Seek: a default size found by
 * seeking, exact-count reads and writes that raise on a short transfer, and copies through a
 * bounded buffer.
 */
#include "tether/platform/stream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tether {

namespace {

constexpr std::size_t kCopySliceSize = 64 * 1024;

std::string ShortTransferMessage(const char* verb, std::size_t wanted, std::size_t done) {
  return std::string("Stream ") + verb + " error: " + std::to_string(done) + " of " +
         std::to_string(wanted) + " bytes";
}

}  // namespace

int64_t TStream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, TSeekOrigin::End);
  // The position is restored, so measuring the size does not move the stream.
  Seek(position, TSeekOrigin::Beginning);
  return size;
}

int64_t TStream::Position() { return Seek(0, TSeekOrigin::Current); }

void TStream::SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  const std::size_t read = Read(buffer, count);
  if (read != count) throw EStreamError(ShortTransferMessage("read", count, read));
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  const std::size_t written = Write(buffer, count);
  if (written != count) throw EStreamError(ShortTransferMessage("write", count, written));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EStreamError("Stream copy error: negative count");
  // A count of 0 means everything from source's current position to its end.
  return count == 0 ? CopyToEnd(source) : CopyCount(source, count);
}

int64_t TStream::CopyCount(TStream& source, int64_t count) {
  // The buffer never exceeds 64 KiB: a count of 100000 copies 65536 and then 34464 bytes.
  std::vector<uint8_t> slice(std::min<uint64_t>(kCopySliceSize, static_cast<uint64_t>(count)));
  for (int64_t left = count; left > 0;) {
    const std::size_t size = std::min<uint64_t>(slice.size(), static_cast<uint64_t>(left));
    // Raises when source ends early; slices already written stay written.
    source.ReadBuffer(slice.data(), size);
    WriteBuffer(slice.data(), size);
    left -= static_cast<int64_t>(size);
  }
  return count;
}

int64_t TStream::CopyToEnd(TStream& source) {
  std::vector<uint8_t> slice(kCopySliceSize);
  int64_t copied = 0;
  // Stops at the first read that returns 0.
  while (const std::size_t size = source.Read(slice.data(), slice.size())) {
    WriteBuffer(slice.data(), size);
    copied += static_cast<int64_t>(size);
  }
  return copied;
}

}  // namespace tether
