// Costs of the network transport, measured between managers of one process
// inside the private network of `make bench`:
//  - pairing latency: from DiscoverManagers to both sides paired, minus the
//    discovery time-out the initiator waits for anyway;
//  - the CPU time an idle listening manager uses per minute.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tether/manager/tethering_manager.h"
#include "tether/manager/tethering_profile.h"
#include "tether/platform/main_thread.h"

namespace tether {
namespace {

// Both the time DiscoverManagers is given and the amount BM_DiscoverAndPair subtracts from each
// measured pairing, in milliseconds.
constexpr uint32_t kDiscoveryTimeoutMs = 200;

// Starting a manager sends broadcasts; only inside the private network.
bool InPrivateNetwork(benchmark::State& state) {
  // TETHER_TEST_NETNS must hold the expected network namespace link text; the check passes only
  // when this process's own /proc/self/ns/net link reads the same, and an unset variable always
  // fails it.
  const char* recorded = std::getenv("TETHER_TEST_NETNS");
  std::array<char, 64> current{};
  // readlink writes no terminating NUL, so the returned length bounds the string; a failed
  // readlink returns -1 and fails the length check.
  const ssize_t length = readlink("/proc/self/ns/net", current.data(), current.size() - 1);
  if (recorded != nullptr && length > 0 && std::string(current.data(), static_cast<std::size_t>(length)) == recorded) {
    return true;
  }
  state.SkipWithError("run inside the private network namespace (make bench)");
  return false;
}

// Publishes nothing; attaching it brings the manager's adapters up.
class TQuietProfile : public TTetheringProfile {
 public:
  // Made invisible, it refuses every Connect and drops all notifications and incoming data.
  TQuietProfile() : TTetheringProfile(nullptr, {}) { SetVisible(false); }
  std::string GetProfileType() const override { return "BENCHQUIET"; }
  bool Connect(const TTetheringProfileInfo&, const std::string&, const std::string&) override { return false; }
  void Disconnect(const TTetheringProfileInfo&) override {}
  void Notify(const std::string&, const std::string&) override {}
  void DisconnectFromManager(const std::string&) override {}

 protected:
  void DoIncomingData(TTetheringProtocol*, const std::vector<uint8_t>&) override {}
};

struct TBenchPeer {
  explicit TBenchPeer(const std::string& AName) {
    Manager.SetName(AName);
    Manager.SetPassword("bench-password");
    // Handlers are not handed back to a main thread; the benchmark thread only sleeps in WaitUntil
    // while waiting, so they run on the manager's threads, hence the atomic counters.
    Manager.SetSynchronizeEvents(false);
    Manager.OnEndManagersDiscovery = [this](TObject*, const TTetheringManagerInfoList& AList) {
      Found = AList;
      ++DiscoveriesEnded;
    };
    Manager.OnPairedToRemote = [this](TObject*, const TTetheringManagerInfo&) { ++Paired; };
    Manager.OnPairedFromLocal = [this](TObject*, const TTetheringManagerInfo&) { ++Paired; };
    Profile.SetManager(&Manager);
  }
  ~TBenchPeer() { Profile.SetManager(nullptr); }

  TTetheringManager Manager;
  TQuietProfile Profile;
  TTetheringManagerInfoList Found;  // written before DiscoveriesEnded changes
  std::atomic<int> DiscoveriesEnded{0};
  std::atomic<int> Paired{0};
};

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BM_DiscoverAndPair(benchmark::State& state) {
  if (!InPrivateNetwork(state)) return;
  TBenchPeer initiator("Initiator");
  TBenchPeer responder("Responder");
  for (auto _ : state) {
    // Counts before this round; the waits below look for them to rise, so counts left from earlier
    // rounds cannot end a wait early.
    const int ended = initiator.DiscoveriesEnded;
    const int paired = responder.Paired;
    const auto start = std::chrono::steady_clock::now();
    initiator.Manager.DiscoverManagers(kDiscoveryTimeoutMs, std::string());
    if (!WaitUntil([&] { return initiator.DiscoveriesEnded > ended; })) {
      state.SkipWithError("discovery did not end");
      return;
    }
    TTetheringManagerInfo remote;
    // Picks the responder's entry from what the discovery found; if it is absent, remote stays
    // default-constructed.
    for (const TTetheringManagerInfo& info : initiator.Found.ToVector()) {
      if (info.ManagerIdentifier == responder.Manager.Identifier()) remote = info;
    }
    initiator.Manager.PairManager(remote);
    // The initiator's count is compared with the responder's baseline too; the reset at the end of
    // each round keeps the two counters equal for that.
    if (!WaitUntil([&] { return responder.Paired > paired && initiator.Paired > paired; })) {
      state.SkipWithError("pairing did not complete");
      return;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // Removes the discovery time-out the initiator waits for anyway: 0.235 s spent gives 0.235 −
    // 0.2 = 0.035 s, reported as 35 ms.
    state.SetIterationTime(spent.count() - kDiscoveryTimeoutMs / 1000.0);
    // Unpairing stays out of the measurement; waiting for the responder's paired list to empty
    // lets the next round pair afresh.
    state.PauseTiming();
    initiator.Manager.UnPairManager(remote);
    WaitUntil([&] { return responder.Manager.PairedManagers().Count() == 0; });
    // Makes the initiator's counter equal to the responder's, so the single baseline taken from
    // the responder fits both in the next round.
    initiator.Paired = responder.Paired.load();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiscoverAndPair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// User plus system CPU time of the whole process, all threads together, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleListeningManagerCpu(benchmark::State& state) {
  if (!InPrivateNetwork(state)) return;
  constexpr auto kIdleSpan = std::chrono::seconds(10);
  double cpuPerMinute = 0;
  for (auto _ : state) {
    TBenchPeer idle("Idle");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the start-up settle
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(kIdleSpan);
    // Scales the 10 s sample to a minute: 0.05 s of CPU over 10 s gives 0.05 × 6 = 0.3 s per
    // minute, reported as 300 in the counter below.
    cpuPerMinute = (ProcessCpuSeconds() - before) * (60.0 / kIdleSpan.count());
  }
  state.counters["cpu_ms_per_minute"] = cpuPerMinute * 1000.0;
}
BENCHMARK(BM_IdleListeningManagerCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tether
