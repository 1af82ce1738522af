#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tether/platform/ip_version.h"

namespace tether {

// Sends datagrams to an IP multicast group with a time-to-live (hop limit)
// of 1, so they stay on the local network, and loopback on, so this host
// hears them too.
//
// Thread-safety: every operation may run on any thread.
class TMulticastSender {
 public:
  explicit TMulticastSender(TIPVersion AIPVersion);
  ~TMulticastSender();
  TMulticastSender(const TMulticastSender&) = delete;
  TMulticastSender& operator=(const TMulticastSender&) = delete;

  TIPVersion IPVersion() const;
  std::string Group() const;
  // Only a multicast address of this IP version; anything else raises
  // EInvalidMulticastAddress and keeps the group. A new group closes the
  // socket; the next send opens it again.
  void SetGroup(const std::string& AValue);
  // The port that Send without a port uses.
  int Port() const;
  void SetPort(int AValue);

  // Opens the socket, or raises ESocketError.
  void Start();
  void Stop();
  bool Active() const;

  // One datagram to Group:APort, opening the socket when it is closed.
  // Failures raise ESocketError.
  void Send(const std::vector<uint8_t>& AData, int APort);
  void Send(const std::vector<uint8_t>& AData) { Send(AData, Port()); }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
