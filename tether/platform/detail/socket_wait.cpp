/*
 * Blocking waits on descriptors built on poll(), plus a join for socket threads. A TWakeup is an
 * eventfd that another thread can signal to end a wait at once. WaitReadable and WaitWritable
 * share PollFor, which retries interrupted polls against a single deadline.
 */
#include "tether/platform/detail/socket_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "tether/platform/main_thread.h"
#include "tether/platform/socket_error.h"

namespace tether::detail {
namespace {

using Clock = std::chrono::steady_clock;

// poll() with EINTR retried against the original deadline.
int PollFor(pollfd* fds, nfds_t count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      // For example, with a 1000 ms time-out and a signal at 400 ms, the retry waits the remaining
      // 600 ms, rounded up; zero and negative time-outs pass unchanged.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int result = ::poll(fds, count, wait);
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

// Non-blocking, so that Reset returns at once when nothing was signalled.
TWakeup::TWakeup() : FFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (FFd < 0) throw ESocketError(std::system_category().message(errno));
}

TWakeup::~TWakeup() { ::close(FFd); }

void TWakeup::Signal() {
  const uint64_t one = 1;
  // The eventfd counter adds up, so repeated Signals leave it readable until one Reset.
  [[maybe_unused]] const ssize_t written = ::write(FFd, &one, sizeof one);
}

void TWakeup::Reset() {
  uint64_t value = 0;
  // One read returns and zeroes the whole count, however many Signals came before.
  [[maybe_unused]] const ssize_t got = ::read(FFd, &value, sizeof value);
}

TReadiness WaitReadable(int fd, int timeout_ms, const TWakeup* wakeup) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeup ? wakeup->Fd() : -1, POLLIN, 0}};
  const int result = PollFor(fds, wakeup ? 2 : 1, timeout_ms);
  if (result < 0) throw ESocketError(std::system_category().message(errno));
  // The wakeup is checked first, so when both are ready Woken wins and a stop is not put off by
  // pending data.
  if (wakeup && fds[1].revents != 0) return TReadiness::Woken;
  return result == 0 ? TReadiness::Timeout : TReadiness::Ready;
}

TReadiness WaitWritable(int fd, int timeout_ms) {
  pollfd one = {fd, POLLOUT, 0};
  const int result = PollFor(&one, 1, timeout_ms);
  if (result < 0) throw ESocketError(std::system_category().message(errno));
  return result == 0 ? TReadiness::Timeout : TReadiness::Ready;
}

void JoinServing(std::thread& thread, const std::atomic<bool>& finished) {
  if (!thread.joinable()) return;
  // Only the main thread serves hand-overs before joining; any other thread joins directly.
  if (IsMainThread()) ServeUntil([&finished] { return finished.load(); });
  thread.join();
}

}  // namespace tether::detail
