#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tether/manager/tethering_profile.h"

// A concrete profile and protocol for tests of the manager core: the profile
// records what it is asked to do; the protocol carries nothing.

namespace tether::testing {

inline constexpr std::string_view TestProtocolType = "TESTPROTO";
inline constexpr std::string_view TestProfileType = "TESTPROFILE";

// Registers the test protocol type; calling it again does nothing.
void RegisterTestProtocol();

// Thread-safe records of the calls a profile received.
struct TProfileCalls {
  mutable std::mutex Lock;
  std::vector<TTetheringProfileInfo> Connected;
  std::vector<TTetheringProfileInfo> Disconnected;
  std::vector<std::string> DisconnectedManagers;
  std::vector<std::pair<std::string, std::string>> Notifications;  // notification, data

  template <typename T>
  std::vector<T> Copy(const std::vector<T> TProfileCalls::*AList) const {
    std::scoped_lock lock(Lock);
    return this->*AList;
  }
};

class TTestProfile : public TTetheringProfile {
 public:
  // Reachable over the test protocol through both in-process adapter types.
  explicit TTestProfile(TComponent* AOwner = nullptr);

  std::string GetProfileType() const override { return std::string(TestProfileType); }
  bool Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType = "",
               const std::string& AnAdapterType = "") override;
  void Disconnect(const TTetheringProfileInfo& AProfile) override;
  void Notify(const std::string& ANotification, const std::string& Data) override;
  void DisconnectFromManager(const std::string& AManagerIdentifier) override;

  TProfileCalls Calls;

 protected:
  void DoIncomingData(TTetheringProtocol*, const std::vector<uint8_t>&) override {}
};

}  // namespace tether::testing
