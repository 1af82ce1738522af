#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// An in-process stand-in for the network, for tests of everything above the
// transport: adapters of the types below reach each other's communication
// threads inside one process, with the same connection-string rules as the
// network adapters ("Type$Address"). Nothing leaves the process.

namespace tether::testing {

inline constexpr std::string_view InProcessAdapterA = "InProcessA";
inline constexpr std::string_view InProcessAdapterB = "InProcessB";
// Discovery time-out of the forms without one.
inline constexpr unsigned InProcessAutomaticTimeoutMs = 400;

// Registers both adapter types; calling it again does nothing.
void RegisterInProcessAdapters();

// Sees every command text as it is handed over (with its final "~"), from the
// sending thread. Returning false drops it.
using TInProcessTap =
    std::function<bool(std::string_view AAdapterType, const std::string& ATo, const std::string& AText)>;

class TInProcessNetwork {
 public:
  static void SetTap(TInProcessTap ATap);
  // Adapters of that type fail to listen from their next start on.
  static void SetRefuseListening(std::string_view AAdapterType, bool ARefuse);
  // Drops every tap and refusal; tests call it when they end.
  static void Reset();
};

// Uninstalls the tap and refusals when the test ends.
struct TInProcessNetworkGuard {
  TInProcessNetworkGuard() { RegisterInProcessAdapters(); }
  ~TInProcessNetworkGuard() { TInProcessNetwork::Reset(); }
  TInProcessNetworkGuard(const TInProcessNetworkGuard&) = delete;
  TInProcessNetworkGuard& operator=(const TInProcessNetworkGuard&) = delete;
};

}  // namespace tether::testing
