/*
 * Implements the listen, discover and pair commands on top of a TPeerSession. Each command builds
 * a session from the settings, installs handlers on its manager, starts it and waits for the
 * adapters' own addresses. It then serves the manager with ServeUntil until a predicate holds, a
 * time-out passes or a signal stops the session. Handlers print through the single TPeerOutput and
 * update counters or maps on the caller's stack, which the ServeUntil predicates read. Discover is
 * shared by discover and pair; pair then asks the matching managers, waits for their answers and
 * then for their profile lists, and unpairs unless told to keep the pairing.
 */
#include "tools/tether_peer/commands.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>

#include "tether/manager/tethering_adapter.h"
#include "tools/tether_peer/peer_options.h"
#include "tools/tether_peer/peer_output.h"

namespace tether::peer {
namespace {

// Beyond its time-out, the time a discovery's end may take to reach the main thread.
constexpr uint32_t kEndMarginMs = 3000;
// A pairing is followed by a profile-list request of 5000 ms; its end, with a margin.
constexpr uint32_t kProfileListWaitMs = 5000 + kEndMarginMs;

TPeerOutput& Out() { return TPeerOutput::Instance(); }

// Shell convention for a process ended by a signal: SIGINT (2) gives 130, SIGTERM (15) gives 143.
int StoppedExitCode(const TSignalWatch& ASignals) { return 128 + ASignals.Signal(); }

// The list is copied once, so the count in end-profiles always equals the profile lines just
// printed; an empty list prints only "end-profiles 0".
void PrintProfiles(const TTetheringProfileInfoList& AProfiles) {
  const std::vector<TTetheringProfileInfo> profiles = AProfiles.ToVector();
  for (const TTetheringProfileInfo& profile : profiles) Out().Profile(profile);
  Out().Line("end-profiles", {std::to_string(profiles.size())});
}

// Only reports the request; the handler never writes its password parameter.
void PrintPasswordRequests(TTetheringManager& AManager) {
  AManager.OnRequestManagerPassword = [](TObject*, const std::string& ARemoteIdentifier, std::string&) {
    Out().Line("password-requested", {ARemoteIdentifier});
  };
}

// Overwrites any handler set earlier for these events with one that prints a line.
void PrintEveryEvent(TTetheringManager& AManager) {
  AManager.OnNewManager = [](TObject*, const TTetheringManagerInfo& AInfo) { Out().Manager("new-manager", AInfo); };
  AManager.OnPairedFromLocal = [](TObject*, const TTetheringManagerInfo& AInfo) {
    Out().Manager("paired-from-local", AInfo);
  };
  AManager.OnPairedToRemote = [](TObject*, const TTetheringManagerInfo& AInfo) {
    Out().Manager("paired-to-remote", AInfo);
  };
  AManager.OnAuthErrorFromLocal = [](TObject*, const std::string& AId) { Out().Line("auth-error-from-local", {AId}); };
  AManager.OnAuthErrorFromRemote = [](TObject*, const std::string& AId) {
    Out().Line("auth-error-from-remote", {AId});
  };
  AManager.OnUnPairManager = [](TObject*, const TTetheringManagerInfo& AInfo) { Out().Manager("unpaired", AInfo); };
  // The manager has already forgotten the remote when it reports it; the
  // counts show what it still knows.
  AManager.OnRemoteManagerShutdown = [&AManager](TObject*, const std::string& AId) {
    Out().Line("remote-shutdown", {AId, std::to_string(AManager.RemoteManagers().Count()),
                                   std::to_string(AManager.PairedManagers().Count())});
  };
  AManager.OnEndProfilesDiscovery = [](TObject*, const TTetheringProfileInfoList& AProfiles) {
    PrintProfiles(AProfiles);
  };
  AManager.OnCommError = [](TObject*, const TTetheringManagerInfo& AManagerInfo,
                            const TTetheringProfileInfo& AProfileInfo) {
    Out().Line("comm-error", {AManagerInfo.ManagerIdentifier, AManagerInfo.ManagerText,
                              AProfileInfo.ProfileIdentifier, AProfileInfo.ProfileText});
  };
  PrintPasswordRequests(AManager);
}

// Waits for the own addresses without printing them; an answer to a
// discovery is addressed to the address the request declares.
void WaitForAddressesQuietly(TPeerSession& ASession) {
  // The callback runs per adapter, as listen uses it to print one ready line each; here it only
  // warns about an adapter without its own address.
  ASession.WaitForAddresses([](TTetheringAdapter& AnAdapter) {
    if (!HasLearntAddress(AnAdapter)) {
      Complain("the adapter " + AnAdapter.GetAdapterType() +
               " has not learnt its own address; answers may not reach it");
    }
  });
}

// One discovery through every adapter; the records of the managers that
// answered, in the order they were first reported, as the manager merged them.
std::vector<TTetheringManagerInfo> Discover(TPeerSession& ASession, const TDiscoverSettings& ADiscovery) {
  TTetheringManager& manager = ASession.Manager();
  // Identifiers in the order first reported, each once even when several adapters report the same
  // manager.
  std::vector<std::string> answered;
  std::size_t ends = 0;
  // Each adapter ends its own discovery, so ends counts finished adapters.
  manager.OnEndManagersDiscovery = [&](TObject*, const TTetheringManagerInfoList& AList) {
    for (const TTetheringManagerInfo& info : AList.ToVector()) {
      if (std::find(answered.begin(), answered.end(), info.ManagerIdentifier) == answered.end()) {
        answered.push_back(info.ManagerIdentifier);
      }
    }
    ++ends;
  };
  manager.DiscoverManagers(ADiscovery.TimeoutMs, ADiscovery.Targets);
  const std::size_t adapters = manager.Adapters().size();
  // Waits until every adapter has reported or the time-out plus kEndMarginMs has passed, e.g. 2900
  // + 3000 = 5900 ms by default; a wait cut short by a signal is not complained about.
  if (!ASession.ServeUntil([&] { return ends >= adapters; }, ADiscovery.TimeoutMs + kEndMarginMs) &&
      !ASession.Stopped()) {
    Complain("not every adapter reported the end of the discovery");
  }
  // Cleared so that a late end report cannot touch answered and ends, which die when this function
  // returns.
  manager.OnEndManagersDiscovery = nullptr;

  std::vector<TTetheringManagerInfo> found;
  // Records come from the manager's remote list, not from the end lists, so each is the merged
  // form; an answered identifier the manager no longer knows is dropped.
  const std::vector<TTetheringManagerInfo> known = manager.RemoteManagers().ToVector();
  for (const std::string& identifier : answered) {
    const auto it = std::find_if(known.begin(), known.end(), [&](const TTetheringManagerInfo& info) {
      return info.ManagerIdentifier == identifier;
    });
    if (it != known.end()) found.push_back(*it);
  }
  return found;
}

}  // namespace

// Returns 0 even when a signal ends it, since a signal is the only way listen ends.
int RunListen(const TPeerSettings& ASettings, const TSignalWatch& ASignals) {
  TPeerSession session(ASettings, ASignals);
  TTetheringManager& manager = session.Manager();
  PrintEveryEvent(manager);
  session.Start();
  Out().Line("self", {manager.Identifier(), manager.Name(), manager.Text()});
  session.WaitForAddresses([](TTetheringAdapter& AnAdapter) {
    Out().Line("ready", {AnAdapter.GetAdapterType(), AnAdapter.AdapterConnectionString()});
  });
  session.ServeUntilStopped();
  return 0;
}

// A signal during the address wait or the discovery returns 128 + signal before anything is
// printed, so partial results never appear.
int RunDiscover(const TPeerSettings& ASettings, const TDiscoverSettings& ADiscovery, const TSignalWatch& ASignals) {
  TPeerSession session(ASettings, ASignals);
  session.Start();
  WaitForAddressesQuietly(session);
  if (session.Stopped()) return StoppedExitCode(ASignals);
  const std::vector<TTetheringManagerInfo> found = Discover(session, ADiscovery);
  if (session.Stopped()) return StoppedExitCode(ASignals);
  for (const TTetheringManagerInfo& info : found) Out().Manager("manager", info);
  return 0;
}

int RunPair(const TPeerSettings& ASettings, const TPairSettings& APair, const TSignalWatch& ASignals) {
  enum class TOutcome { Waiting, Paired, Refused };
  // emplace below never overwrites an entry already set by an early handler call.
  std::map<std::string, TOutcome> outcomes;  // by identifier, of the managers asked
  std::size_t profileLists = 0;

  TPeerSession session(ASettings, ASignals);
  TTetheringManager& manager = session.Manager();
  PrintPasswordRequests(manager);
  // These handlers are installed before Start, and their results are read after the waits below.
  manager.OnPairedToRemote = [&](TObject*, const TTetheringManagerInfo& AInfo) {
    outcomes[AInfo.ManagerIdentifier] = TOutcome::Paired;
    Out().Line("paired", {AInfo.ManagerIdentifier, AInfo.ManagerText});
  };
  manager.OnAuthErrorFromRemote = [&](TObject*, const std::string& AId) {
    outcomes[AId] = TOutcome::Refused;
    Out().Line("auth-error", {AId});
  };
  manager.OnEndProfilesDiscovery = [&](TObject*, const TTetheringProfileInfoList& AProfiles) {
    PrintProfiles(AProfiles);
    ++profileLists;
  };
  session.Start();
  WaitForAddressesQuietly(session);
  if (session.Stopped()) return StoppedExitCode(ASignals);

  std::vector<TTetheringManagerInfo> matches = Discover(session, APair.Discovery);
  // Filtering happens after discovery, on the exact text, so the discovery itself reaches every
  // manager.
  std::erase_if(matches, [&](const TTetheringManagerInfo& info) { return info.ManagerText != APair.MatchText; });
  if (session.Stopped()) return StoppedExitCode(ASignals);
  if (matches.empty()) {
    Complain("no manager with the text \"" + APair.MatchText + "\" answered the discovery");
    return ExitFailure;
  }

  for (const TTetheringManagerInfo& info : matches) {
    outcomes.emplace(info.ManagerIdentifier, TOutcome::Waiting);
    try {
      manager.PairManager(info);
    } catch (const std::exception& e) {
      // A request that cannot be sent is Refused at once, so the wait below does not wait for it.
      outcomes[info.ManagerIdentifier] = TOutcome::Refused;
      Complain("cannot ask " + info.ManagerIdentifier + " to pair: " + e.what());
    }
  }
  // Counts the managers asked that now have the given outcome.
  const auto count = [&](TOutcome AOutcome) {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [&](const auto& entry) { return entry.second == AOutcome; }));
  };
  // The wait's result is not checked; every manager still Waiting is named below instead.
  session.ServeUntil([&] { return count(TOutcome::Waiting) == 0; }, APair.PairTimeoutMs);
  for (const auto& [identifier, outcome] : outcomes) {
    if (outcome == TOutcome::Waiting) Complain("no answer from " + identifier + " to the pair request");
  }
  // One profile list is expected per paired manager, waited for up to kProfileListWaitMs = 8000
  // ms.
  const std::size_t paired = count(TOutcome::Paired);
  if (!session.ServeUntil([&] { return profileLists >= paired; }, kProfileListWaitMs) && !session.Stopped()) {
    Complain("not every paired manager's profile list arrived");
  }

  if (!APair.KeepPaired) {
    // Unpairs every manager this one is paired with, not only the ones asked in this run.
    for (const TTetheringManagerInfo& info : manager.PairedManagers().ToVector()) manager.UnPairManager(info);
  }
  // A signal outranks the pairing result.
  if (session.Stopped()) return StoppedExitCode(ASignals);
  // Success when at least one pairing was granted, even if others were refused.
  return paired > 0 ? 0 : ExitFailure;
}

}  // namespace tether::peer
