#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tether_peer/peer_session.h"
#include "tools/tether_peer/signal_watch.h"

namespace tether::peer {

// The network adapters' own discovery time-out.
inline constexpr uint32_t DefaultDiscoveryTimeoutMs = 2900;
inline constexpr uint32_t DefaultPairTimeoutMs = 5000;

struct TDiscoverSettings {
  uint32_t TimeoutMs = DefaultDiscoveryTimeoutMs;
  std::vector<std::string> Targets;  // empty: each adapter's default destinations
};

struct TPairSettings {
  std::string MatchText;
  TDiscoverSettings Discovery;
  uint32_t PairTimeoutMs = DefaultPairTimeoutMs;
  bool KeepPaired = false;  // leave without unpairing, so both sides keep their tokens
};

// Each returns the program's exit code; failures the user must hear of raise
// EPeerError.
int RunListen(const TPeerSettings& ASettings, const TSignalWatch& ASignals);
int RunDiscover(const TPeerSettings& ASettings, const TDiscoverSettings& ADiscovery, const TSignalWatch& ASignals);
int RunPair(const TPeerSettings& ASettings, const TPairSettings& APair, const TSignalWatch& ASignals);

}  // namespace tether::peer
