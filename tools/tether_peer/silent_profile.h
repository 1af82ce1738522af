#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tether/manager/tethering_profile.h"

namespace tether::peer {

// The program's own profile. A manager brings its adapters up when its first
// profile attaches; this one exists only for that. It is not visible, so no
// profile list names it, implements no (protocol, adapter) pair, so it runs no
// protocol, and refuses every connection.
class TSilentProfile : public TTetheringProfile {
 public:
  TSilentProfile();

  std::string GetProfileType() const override { return "TETHERPEER"; }
  bool Connect(const TTetheringProfileInfo&, const std::string& = "", const std::string& = "") override {
    return false;
  }
  void Notify(const std::string&, const std::string&) override {}
  void DisconnectFromManager(const std::string&) override {}

 protected:
  void DoIncomingData(TTetheringProtocol*, const std::vector<uint8_t>&) override {}
};

}  // namespace tether::peer
