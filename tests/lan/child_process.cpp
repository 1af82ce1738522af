/*
 * Starts a program as a child process and follows it from one thread. The constructor resolves the
 * program and builds every argument and environment array before fork, then uses a third
 * close-on-exec pipe to learn whether execve failed. ReadSome polls the stdout and stderr pipes
 * and hands stdout bytes to TakeLines, which splits them into lines. WaitForLine, WaitForExit and
 * Terminate are deadline-bounded loops over ReadSome. Reap stores the exit code once, and a stored
 * code is how Kill, Terminate and the destructor know the child is gone.
 */
#include "tests/lan/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace tether::testing {
namespace {

using TClock = std::chrono::steady_clock;

std::chrono::milliseconds Left(TClock::time_point ADeadline) {
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()));
}

// AName itself when it has a "/", else its first executable match in PATH.
std::string FindProgram(const std::string& AName) {
  if (AName.find('/') != std::string::npos) return AName;
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to a fixed list; an empty entry yields "/" plus the name, and with no
  // executable match AName is returned unchanged.
  std::string_view folders = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  for (;;) {
    const std::size_t end = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, end)) + "/" + AName;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return AName;
    folders.remove_prefix(end + 1);
  }
}

// Pointers into ATexts, ending with nullptr as execve wants; they stay valid only while ATexts
// lives and is not resized.
std::vector<char*> CStrings(std::vector<std::string>& ATexts) {
  std::vector<char*> pointers;
  for (std::string& text : ATexts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void ClosePipe(int (&APipe)[2]) {
  for (int& fd : APipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& AExtra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // Drops any TETHER_PASSWORD entry; AExtra is appended afterwards, so it can still set one.
    if (text.rfind("TETHER_PASSWORD=", 0) == 0) continue;
    environment.push_back(text);
  }
  environment.insert(environment.end(), AExtra.begin(), AExtra.end());
  return environment;
}

TChildProcess::TChildProcess(std::vector<std::string> AArgv, const std::vector<std::string>& AEnvironment)
    : FArgv(std::move(AArgv)) {
  // Everything the child needs is made before fork: between fork and exec
  // it only makes system calls.
  std::vector<std::string> argv = FArgv;
  argv[0] = FindProgram(FArgv[0]);
  std::vector<std::string> environment = AEnvironment;
  std::vector<char*> argvPointers = CStrings(argv);
  std::vector<char*> environmentPointers = CStrings(environment);
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int failure[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
  // Close-on-exec keeps these ends out of the program, so a successful exec closes the failure
  // pipe's write end and the parent reads end of file.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(failure, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int (*pipe)[2] : {&out, &err, &failure}) ClosePipe(*pipe);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(error));
  }
  // Taken before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG took
  // effect, when no signal would ever come.
  const pid_t parent = getpid();
  FPid = fork();
  if (FPid == 0) {
    // A test process killed by its time-out takes its peers with it; the
    // signal survives exec, also through `ip netns exec`.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(127);
    }
    execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
    const int error = errno;
    (void)!write(failure[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = errno;
  // The parent drops its copies of the write ends; otherwise the read ends would never reach end
  // of file.
  close(out[1]);
  close(err[1]);
  close(failure[1]);
  FOut = out[0];
  FErr = err[0];
  int execError = 0;
  // Blocks until exec succeeds (end of file, zero bytes) or fails (the child's errno arrives).
  const bool execFailed = FPid > 0 && read(failure[0], &execError, sizeof execError) == sizeof execError;
  close(failure[0]);
  if (FPid < 0 || execFailed) {
    if (execFailed) Reap(true);
    close(FOut);
    close(FErr);
    FOut = FErr = -1;
    throw std::runtime_error("cannot start " + FArgv[0] + ": " + std::strerror(FPid < 0 ? forkError : execError));
  }
}

TChildProcess::~TChildProcess() {
  Kill();
  if (FOut >= 0) close(FOut);
  if (FErr >= 0) close(FErr);
}

void TChildProcess::Kill() {
  if (FPid < 0 || FExitCode) return;
  kill(FPid, SIGKILL);
  Reap(true);
}

bool TChildProcess::Reap(bool ABlock) {
  if (FExitCode) return true;
  int status = 0;
  pid_t got;
  do {
    // The wait restarts after a signal interrupt; under WNOHANG a still-running child yields 0,
    // which returns false.
    got = waitpid(FPid, &status, ABlock ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != FPid) return false;
  // A killed child reports 128 plus its signal: SIGKILL (9) gives 137, SIGTERM (15) gives 143.
  FExitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return true;
}

bool TChildProcess::ReadSome(std::chrono::milliseconds ATimeout) {
  std::array<pollfd, 2> fds{{{FOut, POLLIN, 0}, {FErr, POLLIN, 0}}};
  if (FOut < 0 && FErr < 0) return false;
  const int ready = poll(fds.data(), fds.size(), static_cast<int>(ATimeout.count()));
  if (ready <= 0) return false;
  std::array<char, 4096> buffer{};
  for (pollfd& entry : fds) {
    if (entry.fd < 0 || entry.revents == 0) continue;
    const ssize_t got = read(entry.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // End of file, which a hang-up also leads to, or a read error closes that pipe for good and
    // marks it -1.
    if (got <= 0) {
      close(entry.fd);
      (entry.fd == FOut ? FOut : FErr) = -1;
      continue;
    }
    (entry.fd == FOut ? FPartial : FErrors).append(buffer.data(), static_cast<std::size_t>(got));
  }
  TakeLines();
  return true;
}

void TChildProcess::TakeLines() {
  std::size_t end;
  while ((end = FPartial.find('\n')) != std::string::npos) {
    FLines.push_back(FPartial.substr(0, end));
    FPartial.erase(0, end + 1);
  }
  // With stdout closed, text after the last newline becomes a final line: "a\nb" followed by end
  // of file gives the lines a and b.
  if (FOut < 0 && !FPartial.empty()) {
    FLines.push_back(FPartial);
    FPartial.clear();
  }
}

std::optional<std::string> TChildProcess::WaitForLine(const std::function<bool(const std::string&)>& APredicate,
                                                      std::chrono::milliseconds ATimeout) {
  const TClock::time_point deadline = TClock::now() + ATimeout;
  // Each call starts again at the first line read, so lines read during earlier calls count too;
  // each line is offered to APredicate once per call.
  std::size_t seen = 0;
  for (;;) {
    for (; seen < FLines.size(); ++seen) {
      if (APredicate(FLines[seen])) return FLines[seen];
    }
    if (FOut < 0) {
      // The output ended: so does the child, whose exit code the failure message shows.
      WaitForExit(std::min(Left(deadline), std::chrono::milliseconds(1s)));
      return std::nullopt;
    }
    // With a zero time-out only lines already read are checked, and nothing more is read.
    if (Left(deadline) == 0ms) return std::nullopt;
    ReadSome(Left(deadline));
  }
}

std::optional<int> TChildProcess::WaitForExit(std::chrono::milliseconds ATimeout) {
  const TClock::time_point deadline = TClock::now() + ATimeout;
  while ((FOut >= 0 || FErr >= 0) && Left(deadline) > 0ms) ReadSome(Left(deadline));
  // Both pipes closed: the child has ended or is ending; there is no event
  // left to wait on, so look for its end in short steps.
  while (!Reap(false) && Left(deadline) > 0ms) std::this_thread::sleep_for(std::min(Left(deadline), 10ms));
  return FExitCode;
}

std::optional<int> TChildProcess::Terminate(std::chrono::milliseconds ATimeout) {
  if (!FExitCode) kill(FPid, SIGTERM);
  const std::optional<int> code = WaitForExit(ATimeout);
  // On time-out the child is killed and reaped, yet nothing is still returned.
  if (!code) Kill();
  return code;
}

std::string TChildProcess::Describe() const {
  std::string text = "command:";
  for (const std::string& arg : FArgv) text += " " + arg;
  text += "\nexit code: " + (FExitCode ? std::to_string(*FExitCode) : std::string("(running)"));
  text += "\nstdout:\n";
  for (const std::string& line : FLines) text += "  " + line + "\n";
  if (!FPartial.empty()) text += "  " + FPartial + " (no line end)\n";
  text += "stderr:\n" + FErrors;
  return text;
}

}  // namespace tether::testing
