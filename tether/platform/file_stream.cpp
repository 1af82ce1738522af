/*
 * A stream over a POSIX file descriptor that is opened in the constructor and closed in the
 * destructor. Read and Write loop until the whole count moves, retrying after EINTR; Read stops
 * short only at end of file. Seek, Size and SetSize map onto lseek, fstat and ftruncate. Every OS
 * failure raises EFileStreamError, which names the action, the path and the errno text.
 */
#include "tether/platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace tether {

// Positions and sizes pass through off_t as int64_t, so a narrower off_t would cut large offsets.
static_assert(sizeof(off_t) >= sizeof(int64_t), "file offsets must be 64 bits wide");

namespace {

int OpenFlags(TFileMode mode) {
  switch (mode) {
    case TFileMode::Create:
      // Create empties an existing file; the 0666 mode applies only to a new file, narrowed
      // further by the umask.
      return O_RDWR | O_CREAT | O_TRUNC;
    case TFileMode::OpenRead:
      return O_RDONLY;
    case TFileMode::OpenReadWrite:
      return O_RDWR;
  }
  // Reached only by a value outside the enum, which then opens read-only.
  return O_RDONLY;
}

int Whence(TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Beginning:
      return SEEK_SET;
    case TSeekOrigin::Current:
      return SEEK_CUR;
    case TSeekOrigin::End:
      return SEEK_END;
  }
  // Likewise, a value outside the enum seeks from the beginning.
  return SEEK_SET;
}

}  // namespace

TFileStream::TFileStream(std::filesystem::path path, TFileMode mode)
    : FPath(std::move(path)), FHandle(::open(FPath.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666)) {
  if (FHandle < 0) RaiseOsError("open");
}

TFileStream::~TFileStream() { ::close(FHandle); }

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(FHandle, bytes + done, count - done);
    // A signal that interrupts the call is retried without counting bytes.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseOsError("read");
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(FHandle, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) RaiseOsError("write");
    // write never returns 0 for a nonzero count here, so the loop always advances.
    done += static_cast<std::size_t>(put);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), Whence(origin));
  if (position < 0) RaiseOsError("seek in");
  return static_cast<int64_t>(position);
}

int64_t TFileStream::Size() {
  struct stat status {};
  if (::fstat(FHandle, &status) != 0) RaiseOsError("get the size of");
  return static_cast<int64_t>(status.st_size);
}

void TFileStream::SetSize(int64_t size) {
  const int64_t position = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0) RaiseOsError("resize");
  // Shrinking below the position moves it to the new end, for example from 100 to 40 after
  // SetSize(40); growing leaves it where it was.
  if (position > size) SetPosition(size);
}

void TFileStream::RaiseOsError(std::string_view action) const {
  // errno is read first, before building the message can change it.
  const std::string reason = std::system_category().message(errno);
  throw EFileStreamError("Cannot " + std::string(action) + " file \"" + FPath.string() +
                         "\": " + reason);
}

}  // namespace tether
