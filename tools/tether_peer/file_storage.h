#pragma once

#include <mutex>
#include <string>

#include "tether/manager/tethering_custom_storage.h"
#include "tether/platform/string_list.h"

namespace tether::peer {

// Keeps a manager's identifier and its known-manager lines in a small text
// file: the identifier on the first line, then one "identifier=token" line per
// known manager. The tokens are secrets, so the file is only ever written as
// a new file of mode 0600 that replaces the old one.
//
// Thread-safe: the manager calls it from the threads that change tokens.
class TFileStorage : public TTetheringCustomStorage {
 public:
  // Reads the file, or makes it with a new identifier when it does not exist,
  // and writes it back at once, so that an unusable file is found before the
  // manager starts. Raises EPeerError (ExitBadSetting) on failure.
  explicit TFileStorage(std::string APath);

  std::string LoadManagerGUID() override;
  void SaveManagerGUID(const std::string& AIdentifier) override;
  void LoadRemoteManagersGUIDs(TStringList& AGUIDPassList) override;
  // A failure is reported on standard error; the manager goes on with the
  // tokens it holds in memory.
  void SaveRemoteManagersGUIDs(const TStringList& AGUIDPassList) override;

 private:
  // REQUIRES: FLock held. Raises EPeerError on failure.
  void Write() const;

  const std::string FPath;
  std::mutex FLock;  // guards FIdentifier, FLines and the file
  std::string FIdentifier;
  TStringList FLines;
};

}  // namespace tether::peer
