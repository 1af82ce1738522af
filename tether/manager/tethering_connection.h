#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tether/manager/tethering_protocol.h"

namespace tether {

// A profile's way to one remote profile: where it is and the client-role
// protocol that reaches it. Exchanges on one connection hold its lock for the
// whole request and reply, so two of them never interleave.
class TTetheringConnection {
 public:
  TTetheringConnection() = default;
  TTetheringConnection(std::string AConnectionString, std::string AProtocolType)
      : FConnectionString(std::move(AConnectionString)), FProtocolType(std::move(AProtocolType)) {}
  TTetheringConnection(const TTetheringConnection&) = delete;
  TTetheringConnection& operator=(const TTetheringConnection&) = delete;

  const std::string& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(std::string Value) { FConnectionString = std::move(Value); }
  const std::string& ProtocolType() const { return FProtocolType; }
  void SetProtocolType(std::string Value) { FProtocolType = std::move(Value); }
  TTetheringProtocol* Protocol() const { return FProtocol.get(); }
  void SetProtocol(std::unique_ptr<TTetheringProtocol> Value) { FProtocol = std::move(Value); }

  // Re-entrant, so a descendant's exchange may call the profile's locked
  // send and receive operations inside its own.
  std::recursive_mutex& Lock() const { return FLock; }

  // Same place and protocol type, no protocol.
  std::unique_ptr<TTetheringConnection> Clone() const {
    return std::make_unique<TTetheringConnection>(FConnectionString, FProtocolType);
  }

 private:
  std::string FConnectionString;  // the remote end, for TCP "IP$Port"
  std::string FProtocolType;
  std::unique_ptr<TTetheringProtocol> FProtocol;
  mutable std::recursive_mutex FLock;
};

}  // namespace tether
