/*
 * Keeps the stream's bytes in a growable vector, with a separate position that may lie past the
 * end. Reads stop at the end and writes past it extend the vector. Seeks reject only positions
 * below zero or beyond the 64-bit range.
 */
#include "tether/platform/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tether {

namespace {

int64_t CheckedTarget(int64_t base, int64_t offset) {
  // REQUIRES: base >= 0, so only a positive offset can overflow.
  if (offset > std::numeric_limits<int64_t>::max() - base || base + offset < 0) {
    throw EStreamError("Stream seek error: position out of range");
  }
  return base + offset;
}

}  // namespace

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const auto position = static_cast<uint64_t>(FPosition);
  // A position past the end, which Seek allows, reads nothing.
  if (position >= FData.size()) return 0;
  const std::size_t size = std::min<uint64_t>(count, FData.size() - position);
  std::memcpy(buffer, FData.data() + position, size);
  FPosition += static_cast<int64_t>(size);
  return size;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  const auto position = static_cast<std::size_t>(FPosition);
  // Writing past the end fills the gap with zeros: with size 4 and position 10, two bytes give
  // size 12, and bytes 4 to 9 are zero.
  if (position + count > FData.size()) FData.resize(position + count);
  std::memcpy(FData.data() + position, buffer, count);
  FPosition += static_cast<int64_t>(count);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Beginning ? 0
                       : origin == TSeekOrigin::Current ? FPosition
                                                        : Size();
  FPosition = CheckedTarget(base, offset);
  return FPosition;
}

int64_t TMemoryStream::Size() { return static_cast<int64_t>(FData.size()); }

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Stream size error: negative size");
  FData.resize(static_cast<std::size_t>(size));
  FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<uint8_t>().swap(FData);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // A stream loaded from itself keeps its content and only rewinds.
  if (&source == this) {
    FPosition = 0;
    return;
  }
  source.SetPosition(0);
  SetSize(source.Size());
  source.ReadBuffer(FData.data(), FData.size());
  FPosition = 0;
}

}  // namespace tether
