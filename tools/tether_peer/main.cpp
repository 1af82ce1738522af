// tether-peer: a diagnostic peer for people who want to see what takes part
// in tethering on their network, and for the tests that drive a LAN.

#include <CLI/CLI.hpp>

#include <csignal>
#include <exception>
#include <string>

#include "tools/tether_peer/commands.h"
#include "tools/tether_peer/peer_options.h"
#include "tools/tether_peer/peer_output.h"
#include "tools/tether_peer/signal_watch.h"

namespace {

using namespace tether::peer;

// These escapes must match EscapeField and UnescapeField.
constexpr const char* kOutputNote =
    "Output: one event per line on standard output, fields separated by one space; inside a field a space "
    "is written \\s, a backslash \\\\, a tab \\t, a line feed \\n, a carriage return \\r, and an empty "
    "field \\-. Errors go to standard error with a non-zero exit code.";

// All commands fill one TPeerSettings; only one subcommand is parsed per run, so their values
// never mix. Discover passes false, since it never pairs.
void AddManagerOptions(CLI::App& ACommand, TPeerSettings& ASettings, bool AWithPassword) {
  ACommand.add_option("--name", ASettings.Name, "Component name of the manager")->capture_default_str();
  ACommand.add_option("--text", ASettings.Text, "Text the manager shows other managers (default: its name)")
      ->type_name("TEXT");
  ACommand
      .add_option("--adapters", ASettings.Adapters,
                  "Adapter types the manager runs: Network, Network_V4, Network_V6, joined with | or ;")
      ->type_name("A|B")
      ->capture_default_str();
  ACommand.add_option("--storage", ASettings.StoragePath,
                      "File that keeps the manager's identifier and pairing tokens across runs (created with "
                      "mode 0600)")
      ->type_name("FILE");
  if (AWithPassword) {
    ACommand
        .add_option("--password-file", ASettings.PasswordFile,
                    "File whose first line is the pairing password; without it the environment variable "
                    "TETHER_PASSWORD is used, and without that there is no password")
        ->type_name("FILE");
  }
}

// Range rejects 0 and anything above 600000 ms at parse time; each --target adds one entry.
void AddDiscoveryOptions(CLI::App& ACommand, TDiscoverSettings& ADiscovery) {
  ACommand.add_option("--timeout", ADiscovery.TimeoutMs, "How long the discovery waits for answers, in ms")
      ->type_name("MS")
      ->capture_default_str()
      ->check(CLI::Range(1u, 600000u));
  ACommand.add_option("--target", ADiscovery.Targets,
                      "Where to send the discovery instead of the adapters' default destinations: an address, "
                      "a /24 range written with a last part of 0 (10.0.0.0), a host name or a multicast group; "
                      "may be given several times")
      ->type_name("TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must not end the program in the middle of a line.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app{"A diagnostic tethering peer: listens, discovers and pairs with the managers on the local network."};
  app.footer(kOutputNote);
  // A command line without exactly one subcommand fails to parse and ends with ExitBadSetting.
  app.require_subcommand(1);

  TPeerSettings settings;
  // Used only by discover; pair keeps its own discovery settings in pair.Discovery.
  TDiscoverSettings discovery;
  TPairSettings pair;

  CLI::App* listen = app.add_subcommand("listen", "Run a manager until SIGINT or SIGTERM and print its events");
  listen->footer(
      "Lines:\n"
      "  self ID NAME TEXT                     this manager, once started\n"
      "  ready ADAPTER CONNECTION              once per listening adapter, when it has learnt its address\n"
      "                                        (or after about 3 s with what it has)\n"
      "  new-manager ID NAME TEXT CONNECTIONS ADAPTERS VERSION       a manager announced itself\n"
      "  paired-from-local ID NAME TEXT CONNECTIONS ADAPTERS VERSION this manager granted a pairing\n"
      "  paired-to-remote ID NAME TEXT CONNECTIONS ADAPTERS VERSION  a remote granted our pairing\n"
      "  unpaired ID NAME TEXT CONNECTIONS ADAPTERS VERSION          a remote unpaired\n"
      "  auth-error-from-local ID              this manager refused a wrong password\n"
      "  auth-error-from-remote ID             a remote refused our password\n"
      "  password-requested ID                 a remote asked for the password\n"
      "  remote-shutdown ID KNOWN PAIRED       a manager stopped; how many managers this one still\n"
      "                                        knows and is paired with\n"
      "  profile MANAGER-ID PROFILE-ID TEXT GROUP TYPE VERSION CONNECTIONS   one per profile of a list\n"
      "  end-profiles COUNT                    a profile list ended (COUNT 0 also when it timed out)\n"
      "  comm-error MANAGER-ID MANAGER-TEXT PROFILE-ID PROFILE-TEXT\n"
      "CONNECTIONS holds one IP$Port slot per adapter of ADAPTERS, joined with |.\n" +
      std::string(kOutputNote));
  AddManagerOptions(*listen, settings, true);

  CLI::App* discover = app.add_subcommand("discover", "Run one discovery and print the managers that answered");
  discover->footer(
      "Lines:\n"
      "  manager ID NAME TEXT CONNECTIONS ADAPTERS VERSION   one per manager that answered\n"
      "Exits 0 when the discovery ended, whatever it found.\n" +
      std::string(kOutputNote));
  AddManagerOptions(*discover, settings, false);
  AddDiscoveryOptions(*discover, discovery);

  CLI::App* pairCommand =
      app.add_subcommand("pair", "Discover, pair with the managers of one text, list their profiles, unpair");
  pairCommand->footer(
      "Lines:\n"
      "  paired ID TEXT                        the manager granted the pairing\n"
      "  auth-error ID                         the manager refused the password\n"
      "  password-requested ID                 the manager asked for the password (not for a token)\n"
      "  profile MANAGER-ID PROFILE-ID TEXT GROUP TYPE VERSION CONNECTIONS   one per profile received\n"
      "  end-profiles COUNT                    a profile list ended (COUNT 0 also when it timed out)\n"
      "Exits 0 when at least one pairing succeeded, 1 otherwise.\n" +
      std::string(kOutputNote));
  AddManagerOptions(*pairCommand, settings, true);
  AddDiscoveryOptions(*pairCommand, pair.Discovery);
  pairCommand->add_option("--match-text", pair.MatchText, "Pair with the managers whose text is exactly this")
      ->required();
  pairCommand
      ->add_option("--pair-timeout", pair.PairTimeoutMs, "How long to wait for the answers to the pair requests, in ms")
      ->type_name("MS")
      ->capture_default_str()
      ->check(CLI::Range(1u, 600000u));
  // The flag sets KeepPaired to true; without it, RunPair unpairs before it returns.
  pairCommand->add_flag("--no-unpair", pair.KeepPaired,
                        "Leave without unpairing, so that both sides keep their tokens and the next pairing "
                        "asks for no password");

  try {
    // A help request also arrives here as a ParseError, for which app.exit returns 0.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Prints the help, or the mistake; every mistake is a bad setting to us.
    return app.exit(e) == 0 ? 0 : ExitBadSetting;
  }

  try {
    // One watch is made after a successful parse and shared by whichever command runs.
    const TSignalWatch signals;
    if (*listen) return RunListen(settings, signals);
    if (*discover) return RunDiscover(settings, discovery, signals);
    // Pair is the only case left, since exactly one subcommand was parsed.
    return RunPair(settings, pair, signals);
  } catch (const EPeerError& e) {
    Complain(e.what());
    // EPeerError carries its own exit code; any other exception exits with ExitFailure (1).
    return e.ExitCode;
  } catch (const std::exception& e) {
    Complain(e.what());
    return ExitFailure;
  }
}
