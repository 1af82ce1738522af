/*
 * Persists a TFileStorage: the constructor reads the file once into memory, the load methods
 * answer from memory under the lock, and each save updates memory and then rewrites the whole file
 * through Write. Write makes a fresh 0600 file, syncs it and renames it over the old path, so
 * readers see either the old content or the new. Failures become EPeerError with ExitBadSetting,
 * which the constructor raises and the saves only report.
 */
#include "tools/tether_peer/file_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "tether/platform/crypto_random.h"
#include "tools/tether_peer/peer_options.h"
#include "tools/tether_peer/peer_output.h"

namespace tether::peer {
namespace {

// Largest storage file read; a known-manager line is under a hundred bytes.
constexpr std::size_t kLargestFile = 1 << 20;

// Builds a message such as "cannot read the storage file PATH: " followed by the strerror text of
// AError.
[[noreturn]] void Fail(const std::string& AWhat, const std::string& APath, int AError) {
  throw EPeerError(AWhat + " the storage file " + APath + ": " + std::strerror(AError), ExitBadSetting);
}

// The whole file; false when it does not exist.
bool ReadWhole(const std::string& APath, std::string& AText) {
  const int fd = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    Fail("cannot read", APath, errno);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The size is checked before each read, so reading stops once more than kLargestFile bytes are
    // held; errno is saved before close can change it.
    if (got <= 0 || AText.size() > kLargestFile) {
      const int error = errno;
      close(fd);
      if (got < 0) Fail("cannot read", APath, error);
      if (AText.size() > kLargestFile) throw EPeerError("the storage file " + APath + " is too large", ExitBadSetting);
      return true;
    }
    AText.append(buffer, static_cast<std::size_t>(got));
  }
}

// write may take fewer bytes than asked; the loop drops what was written, and retries on EINTR.
void WriteAll(int fd, std::string_view AText, const std::string& APath) {
  while (!AText.empty()) {
    const ssize_t put = write(fd, AText.data(), AText.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("cannot write", APath, errno);
    AText.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

TFileStorage::TFileStorage(std::string APath) : FPath(std::move(APath)) {
  std::string text;
  if (ReadWhole(FPath, text)) {
    // The first line is the identifier, the rest are known-manager lines; an empty first line
    // leaves FIdentifier empty, so a new identifier is made below.
    FLines.SetText(text);
    if (FLines.Count() > 0) {
      FIdentifier = FLines[0];
      FLines.Delete(0);
    }
  }
  if (FIdentifier.empty()) FIdentifier = NewGuidString();
  // The lock is taken only to meet Write's precondition; unlike the saves, a failure here
  // propagates to the caller.
  std::scoped_lock lock(FLock);
  Write();
}

std::string TFileStorage::LoadManagerGUID() {
  std::scoped_lock lock(FLock);
  return FIdentifier;
}

void TFileStorage::SaveManagerGUID(const std::string& AIdentifier) {
  std::scoped_lock lock(FLock);
  FIdentifier = AIdentifier;
  try {
    Write();
  } catch (const EPeerError& e) {
    Complain(e.what());
  }
}

void TFileStorage::LoadRemoteManagersGUIDs(TStringList& AGUIDPassList) {
  std::scoped_lock lock(FLock);
  AGUIDPassList = FLines;
}

void TFileStorage::SaveRemoteManagersGUIDs(const TStringList& AGUIDPassList) {
  std::scoped_lock lock(FLock);
  FLines = AGUIDPassList;
  try {
    Write();
  } catch (const EPeerError& e) {
    Complain(e.what());
  }
}

void TFileStorage::Write() const {
  // A new file renamed over the old one: never a half-written file, and
  // never one that others could read, whatever mode the old one had.
  const std::string temporary = FPath + ".new";
  // Removes a leftover of an earlier failed write, which O_EXCL would otherwise refuse.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) Fail("cannot write", FPath, errno);
  try {
    WriteAll(fd, FIdentifier + "\n" + FLines.Text(), temporary);
    // Synced before the rename, so the file that takes the old one's name holds all the data.
    if (fsync(fd) != 0) Fail("cannot write", temporary, errno);
  } catch (...) {
    close(fd);
    unlink(temporary.c_str());
    throw;
  }
  close(fd);
  if (rename(temporary.c_str(), FPath.c_str()) != 0) {
    const int error = errno;
    // The new file is removed when it cannot replace the old one, which stays as it was.
    unlink(temporary.c_str());
    Fail("cannot replace", FPath, error);
  }
}

}  // namespace tether::peer
