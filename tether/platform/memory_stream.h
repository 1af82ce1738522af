#pragma once

#include <cstdint>
#include <vector>

#include "tether/platform/stream.h"

namespace tether {

// A stream held in memory that grows as it is written.
// Not thread-safe, like every stream.
class TMemoryStream : public TStream {
 public:
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  // The content; valid until the next write, SetSize or Clear.
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }

  // Empties the stream and gives its memory back.
  void Clear();
  // Replaces the content by the whole of `source`, from its start;
  // the position is then 0.
  void LoadFromStream(TStream& source);

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace tether
