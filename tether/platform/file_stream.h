#pragma once

#include <filesystem>
#include <string_view>

#include "tether/platform/stream.h"

namespace tether {

// Raised when a file cannot be opened, read, written or sized; the message
// names the file and the reason the operating system gave.
class EFileStreamError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TFileMode {
  Create,        // create the file, or empty an existing one; read and write
  OpenRead,      // an existing file, read only
  OpenReadWrite  // an existing file, read and write
};

// A stream over a file on disk, closed when the object dies. Offsets are 64
// bits wide. Not thread-safe, like every stream.
class TFileStream : public TStream {
 public:
  TFileStream(std::filesystem::path path, TFileMode mode);
  ~TFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  const std::filesystem::path& FileName() const { return FPath; }

 private:
  [[noreturn]] void RaiseOsError(std::string_view action) const;

  std::filesystem::path FPath;
  int FHandle;
};

}  // namespace tether
