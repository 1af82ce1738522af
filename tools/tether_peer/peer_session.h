#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_manager.h"
#include "tools/tether_peer/signal_watch.h"
#include "tools/tether_peer/silent_profile.h"

namespace tether::peer {

// What every command sets up its manager with.
struct TPeerSettings {
  std::string Name = "tether-peer";
  std::string Text;  // empty: the manager's text follows its name
  std::string Adapters = "Network";
  std::string PasswordFile;  // empty: TETHER_PASSWORD, else no password
  std::string StoragePath;   // empty: no storage; a new identifier every run
};

// One manager with the program's silent profile, run on the main thread.
// Every wait pumps the main thread, where the manager raises its events, and
// ends early when a stop signal arrives.
//
// Thread-safety: main thread only.
class TPeerSession {
 public:
  // Checks the settings (password, adapter types, storage) and makes the
  // manager, not yet started. Raises EPeerError.
  TPeerSession(const TPeerSettings& ASettings, const TSignalWatch& ASignals);
  // Drops every event handler, then frees the manager, whose adapters
  // announce that it stops.
  ~TPeerSession();
  TPeerSession(const TPeerSession&) = delete;
  TPeerSession& operator=(const TPeerSession&) = delete;

  TTetheringManager& Manager() { return *FManager; }

  // Attaches the profile, which brings the adapters up. Raises EPeerError
  // when no adapter listens.
  void Start();
  // The adapters that listen, in the manager's order.
  std::vector<TTetheringAdapter*> ListeningAdapters() const;
  // Waits, at most about three seconds, until each listening adapter has
  // learnt its own address from its announcement coming back, and calls
  // AReady once per adapter: when it learnt it, or at the end of the wait.
  void WaitForAddresses(const std::function<void(TTetheringAdapter&)>& AReady);
  // Pumps until ADone() holds, ATimeoutMs passed or a stop signal came;
  // returns ADone().
  bool ServeUntil(const std::function<bool()>& ADone, uint32_t ATimeoutMs);
  void ServeUntilStopped();
  bool Stopped() const { return FSignals.Stopped(); }

 private:
  const TSignalWatch& FSignals;
  std::unique_ptr<TSilentProfile> FProfile;
  std::unique_ptr<TTetheringManager> FManager;
};

// Whether the adapter's own connection string carries an address yet.
bool HasLearntAddress(const TTetheringAdapter& AnAdapter);

}  // namespace tether::peer
