#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tether/platform/detail/socket_support.h"
#include "tether/platform/detail/socket_wait.h"
#include "tether/platform/ip_version.h"

namespace tether::detail {

using TDatagramEvent =
    std::function<void(const std::vector<uint8_t>& AData, const std::string& APeerIP, int APeerPort)>;

// A bound UDP socket whose listener thread hands every datagram to an event.
// The port is never shared: a second socket on it fails to bind.
//
// Thread-safety: Start and Stop from the owner's thread; WithSocket from any.
class TDatagramListener {
 public:
  // Larger datagrams are dropped: a truncated one must never pass for whole.
  static constexpr std::size_t MaxDatagramSize = 8192;

  explicit TDatagramListener(TIPVersion AVersion);
  ~TDatagramListener();
  TDatagramListener(const TDatagramListener&) = delete;
  TDatagramListener& operator=(const TDatagramListener&) = delete;

  // Binds APort on every local address, lets AConfigure finish the socket
  // (raising aborts the start), then listens. Raises ECouldNotBind when the
  // port is taken, ESocketError for other failures.
  void Start(int APort, const std::function<void(asio::ip::udp::socket&)>& AConfigure, TDatagramEvent AEvent);
  void Stop();
  bool Active() const { return FActive; }
  int BoundPort() const { return FBoundPort; }

  // Runs AUse on the bound socket while no stop can close it; returns false
  // (without running it) when not active.
  bool WithSocket(const std::function<void(asio::ip::udp::socket&)>& AUse);

 private:
  void Listen();
  void ReceiveWaiting(std::vector<uint8_t>& ABuffer);

  const TIPVersion FVersion;
  asio::io_context FContext;
  std::mutex FSocketLock;  // guards opening and closing FSocket against senders
  asio::ip::udp::socket FSocket;
  TDatagramEvent FEvent;  // set before the listener starts, read only by it
  TWakeup FWakeup;
  std::thread FListener;
  std::atomic<bool> FListenerFinished{false};
  std::atomic<bool> FActive{false};
  int FBoundPort = 0;
};

}  // namespace tether::detail
