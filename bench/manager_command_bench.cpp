// Costs on the manager protocol's hot paths: building and parsing command
// texts, the profile-list text form, and a log line whose item is off.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tether/consts.h"
#include "tether/manager/manager_command.h"
#include "tether/manager/profile_info.h"
#include "tether/manager/tethering_adapter.h"

namespace tether {
namespace {

TTetheringManagerCommand PairRequest() {
  return TTetheringManagerCommand::Create(std::string(CmdRequestPair), "192.168.1.10$2020", 1,
                                          {"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", "Manager1",
                                           "Kitchen|Display~1", "192.168.1.20$2021", "Network_V4|Network"});
}

void BM_CommandToString(benchmark::State& state) {
  const TTetheringManagerCommand command = PairRequest();
  for (auto _ : state) benchmark::DoNotOptimize(command.ToString());
}
BENCHMARK(BM_CommandToString);

void BM_DecodeCommand(benchmark::State& state) {
  std::string text = PairRequest().ToString();
  text.pop_back();  // the receiver strips the final "~"
  for (auto _ : state) {
    TTetheringManagerCommand command;
    command.DecodeCommand(text);
    benchmark::DoNotOptimize(command);
  }
}
BENCHMARK(BM_DecodeCommand);

void BM_ProfileInfoRoundTrip(benchmark::State& state) {
  TTetheringProfileInfo info;
  info.ManagerIdentifier = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}";
  info.ProfileIdentifier = "{9A0C0305-4F89-41D3-3F25-04E0E82C3301}";
  info.ProfileText = "PC";
  info.ProfileGroup = "Office";
  info.ProfileType = "APPLICATION";
  info.ProfileVersion = 1;
  info.AllowedConnections = {{"TCP", "Network_V4", "192.168.1.20$2041"}, {"TCP", "Network", "192.168.1.20$2041"}};
  for (auto _ : state) {
    TTetheringProfileInfo copy;
    copy.FromString(info.ToString());
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ProfileInfoRoundTrip);

// What every potential log line costs while its item is switched off.
void BM_LogLineSwitchedOff(benchmark::State& state) {
  for (auto _ : state) {
    if (TTetheringAdapter::IsLoggingItem(TTetheringLogItem::Comm)) {
      TTetheringAdapter::Log("never built");
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LogLineSwitchedOff);

}  // namespace
}  // namespace tether
