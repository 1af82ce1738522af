#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tether::testing {

using namespace std::chrono_literals;

// A program run by a test: standard input empty, standard output read line
// by line, standard error kept for failure messages. Every wait is bounded.
// The destructor kills and reaps a child that still runs, so a failing test
// leaves no process behind; a test process that is itself killed takes its
// children with it (parent-death signal).
//
// Thread-safety: one thread (the test's).
class TChildProcess {
 public:
  // Starts AArgv[0], looked up in PATH, with AEnvironment ("NAME=value") as
  // its whole environment. Raises std::runtime_error when it cannot start.
  TChildProcess(std::vector<std::string> AArgv, const std::vector<std::string>& AEnvironment);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The first line so far or still to come within ATimeout that satisfies
  // APredicate, looking at the lines read before as well; nothing when none
  // came in time or the output ended.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& APredicate,
                                         std::chrono::milliseconds ATimeout = 15s);
  // Reads the output to its end and reaps the child; its exit code (128 + the
  // signal for a killed child), or nothing when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds ATimeout = 30s);
  // SIGTERM, then WaitForExit; a child that ignores it is killed.
  std::optional<int> Terminate(std::chrono::milliseconds ATimeout = 15s);

  const std::vector<std::string>& Lines() const { return FLines; }
  // The command, its output and its errors so far, for failure messages.
  std::string Describe() const;

 private:
  // Reads what arrives within ATimeout; false when it timed out or both
  // pipes reached their end without a complete new line.
  bool ReadSome(std::chrono::milliseconds ATimeout);
  void TakeLines();
  bool Reap(bool ABlock);
  void Kill();

  std::vector<std::string> FArgv;
  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  std::string FPartial;  // stdout bytes after the last line end
  std::string FErrors;
  std::vector<std::string> FLines;
  std::optional<int> FExitCode;
};

// The process environment without the variables a test must not hand down
// (TETHER_PASSWORD), plus AExtra.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& AExtra = {});

}  // namespace tether::testing
