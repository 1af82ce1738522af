/*
 * Gives the comm tests peers built directly on POSIX sockets, to check the channels against. Raw
 * TCP sockets and listeners, the latter on ports the system picks, stand in for the far end of a
 * connection, and a raw UDP socket captures the IPv4 datagrams the channels send to a port range.
 * TCollected lets channel threads hand over what they see while the test thread waits for a count.
 * Every wait here runs against a time limit, so a missing event fails a test instead of hanging
 * it.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/network_namespace.h"

// Peers written straight on the operating system's sockets, so that the
// socket layer and the channels are checked against an independent end.
namespace tether::testing {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

inline TBytes Bytes(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// What arrives on other threads, with bounded waits for it.
template <typename T>
class TCollected {
 public:
  // The item is stored under the lock, and waiters are woken only after it is released, so they do
  // not wake just to block on it.
  void Add(T AItem) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FItems.push_back(std::move(AItem));
    }
    FChanged.notify_all();
  }
  // Gives false if fewer than ACount items came within ALimit; the predicate form also absorbs
  // spurious wakeups.
  bool WaitForCount(std::size_t ACount, std::chrono::milliseconds ALimit = 5s) {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, ALimit, [&] { return FItems.size() >= ACount; });
  }
  // Returns a copy, so the caller can read it while other threads keep adding.
  std::vector<T> Items() {
    std::lock_guard<std::mutex> guard(FLock);
    return FItems;
  }

 private:
  std::mutex FLock;  // guards FItems
  std::condition_variable FChanged;
  std::vector<T> FItems;
};

// A connected TCP socket of the operating system.
class TRawSocket {
 public:
  explicit TRawSocket(int AFd = -1) : FFd(AFd) {}
  // Moving hands over the descriptor and leaves -1 behind, so only one object ever closes it; move
  // assignment is deleted.
  TRawSocket(TRawSocket&& AOther) noexcept : FFd(AOther.FFd) { AOther.FFd = -1; }
  TRawSocket& operator=(TRawSocket&&) = delete;
  ~TRawSocket() { Close(); }

  // A refused connection gives a socket with descriptor -1, so callers test Valid() instead of
  // catching anything.
  static TRawSocket Connect(const std::string& AAddress, int APort) {
    sockaddr_storage address{};
    const socklen_t length = Address(AAddress, APort, address);
    const int fd = ::socket(address.ss_family, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(fd);
      return TRawSocket();
    }
    return TRawSocket(fd);
  }

  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a short
  // or failed send fails the test, and ASSERT_EQ returns from this void method.
  void Send(const TBytes& AData) const {
    ASSERT_EQ(::send(FFd, AData.data(), AData.size(), MSG_NOSIGNAL), static_cast<ssize_t>(AData.size()));
  }
  // Exactly ACount bytes, or fewer when the peer closes or the time is up.
  TBytes Receive(std::size_t ACount, std::chrono::milliseconds ALimit = 5s) const {
    TBytes bytes;
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    // Each recv asks only for what is still missing, capped at the 4096-byte buffer, so bytes
    // beyond ACount stay queued; e.g. with ACount 9 and 5 bytes read it asks for 4.
    while (bytes.size() < ACount && WaitReadable(deadline)) {
      uint8_t chunk[4096];
      const ssize_t got = ::recv(FFd, chunk, std::min(sizeof chunk, ACount - bytes.size()), 0);
      // Zero means the peer closed and a negative value an error; both end the loop with what was
      // gathered so far.
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }
  // Whether the peer closes within the time.
  bool PeerCloses(std::chrono::milliseconds ALimit = 5s) const {
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    // Any data that arrives is read and discarded; recv giving 0 or an error counts as the close,
    // while running out of time with the peer still open gives false.
    while (WaitReadable(deadline)) {
      uint8_t chunk[4096];
      const ssize_t got = ::recv(FFd, chunk, sizeof chunk, 0);
      if (got <= 0) return true;
    }
    return false;
  }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

  // Any colon marks the text as IPv6; the port is stored in network byte order and the returned
  // length matches the family, as bind and connect require.
  static socklen_t Address(const std::string& AAddress, int APort, sockaddr_storage& AOut) {
    if (AAddress.find(':') != std::string::npos) {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(AOut);
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(static_cast<uint16_t>(APort));
      ::inet_pton(AF_INET6, AAddress.c_str(), &v6.sin6_addr);
      return sizeof v6;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(AOut);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(APort));
    ::inet_pton(AF_INET, AAddress.c_str(), &v4.sin_addr);
    return sizeof v4;
  }

 private:
  // The remaining time is cut to whole milliseconds for poll; at or past the deadline it gives
  // false without polling, and a poll timeout or error also gives false.
  bool WaitReadable(std::chrono::steady_clock::time_point ADeadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd one{FFd, POLLIN, 0};
    return ::poll(&one, 1, static_cast<int>(left.count())) > 0;
  }

  int FFd;
};

// A TCP listener of the operating system on a port the system chose.
class TRawListener {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back; up to 8 pending
  // connections may queue.
  explicit TRawListener(const std::string& AAddress = "127.0.0.1") {
    sockaddr_storage address{};
    socklen_t length = TRawSocket::Address(AAddress, 0, address);
    FFd = ::socket(address.ss_family, SOCK_STREAM, 0);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(FFd, 8);
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  ~TRawListener() { ::close(FFd); }
  TRawListener(const TRawListener&) = delete;
  TRawListener& operator=(const TRawListener&) = delete;

  int Port() const { return FPort; }
  // Waits at most ALimit for a pending connection, so Accept(0ms) only checks whether one is
  // already queued; none gives an invalid socket.
  TRawSocket Accept(std::chrono::milliseconds ALimit = 5s) const {
    pollfd one{FFd, POLLIN, 0};
    if (::poll(&one, 1, static_cast<int>(ALimit.count())) <= 0) return TRawSocket();
    return TRawSocket(::accept(FFd, nullptr, nullptr));
  }
 private:
  int FFd;
  int FPort = 0;
};

// A port that nothing listens on (it was free a moment ago).
inline int FreeTcpPort() {
  // The probe listener is closed when the function returns, so the port is released and a connect
  // to it is refused.
  TRawListener probe;
  return probe.Port();
}

// Every IPv4 UDP datagram that reaches this host for the ports
// [AFirstPort, ALastPort], in the order the host received them.
class TUdpCapture {
 public:
  struct TDatagram {
    int Port;
    TBytes Data;
  };

  // A raw IPPROTO_UDP socket needs raw-socket privilege; without it the descriptor is -1 and
  // Valid() is false.
  TUdpCapture(int AFirstPort, int ALastPort)
      : FFd(::socket(AF_INET, SOCK_RAW, IPPROTO_UDP)), FFirst(AFirstPort), FLast(ALastPort) {}
  ~TUdpCapture() { ::close(FFd); }
  TUdpCapture(const TUdpCapture&) = delete;
  TUdpCapture& operator=(const TUdpCapture&) = delete;

  bool Valid() const { return FFd >= 0; }

  // Captures until ADone holds for what came so far, or the time is up.
  std::vector<TDatagram> CaptureUntil(const std::function<bool(const std::vector<TDatagram>&)>& ADone,
                                      std::chrono::milliseconds ALimit = 5s) {
    std::vector<TDatagram> seen;
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    // ADone is checked before each wait, so a predicate already true for an empty list returns at
    // once.
    while (!ADone(seen)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd one{FFd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&one, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t packet[65536];
      const ssize_t got = ::recv(FFd, packet, sizeof packet, 0);
      // Raw IPv4 reads include the IP header, whose length is the low nibble of the first byte in
      // 32-bit words, so 5 gives 20 bytes; packets too short for that header plus a UDP header are
      // skipped.
      const std::size_t header = got > 0 ? (packet[0] & 0x0F) * 4u : 0;
      if (got < static_cast<ssize_t>(header + sizeof(udphdr))) continue;
      udphdr udp{};
      std::memcpy(&udp, packet + header, sizeof udp);
      // Datagrams are filtered by destination port alone, and the kept payload is everything after
      // the UDP header.
      const int port = ntohs(udp.uh_dport);
      if (port < FFirst || port > FLast) continue;
      seen.push_back({port, TBytes(packet + header + sizeof udp, packet + got)});
    }
    return seen;
  }

 private:
  int FFd;
  int FFirst;
  int FLast;
};

}  // namespace tether::testing
