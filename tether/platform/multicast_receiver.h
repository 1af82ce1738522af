#pragma once

#include <memory>
#include <string>

#include "tether/platform/ip_version.h"
#include "tether/platform/udp_server.h"

namespace tether {

// Receives the datagrams sent to one IP multicast group on one port.
// Activation binds the port on every local address (a port is never shared)
// and joins the group; OnMulticast runs on the receiver's listener thread for
// every datagram of up to MaxDatagramSize bytes; larger ones are dropped.
// Datagrams of groups that only other sockets of this host joined do not
// arrive.
//
// Thread-safety: the owner configures, starts and stops it from one thread at
// a time. Set OnMulticast before Start.
class TMulticastReceiver {
 public:
  static constexpr std::size_t MaxDatagramSize = TUDPServer::MaxDatagramSize;

  explicit TMulticastReceiver(TIPVersion AIPVersion);
  ~TMulticastReceiver();
  TMulticastReceiver(const TMulticastReceiver&) = delete;
  TMulticastReceiver& operator=(const TMulticastReceiver&) = delete;

  TIPVersion IPVersion() const;
  const std::string& Group() const;
  // Only a multicast address of this IP version; anything else raises
  // EInvalidMulticastAddress. Takes effect at the next Start.
  void SetGroup(const std::string& AValue);
  // The port to bind; after a start with port 0, the port the system chose.
  int DefaultPort() const;
  void SetDefaultPort(int AValue);

  // Raises ECouldNotBind when the port is taken, ESocketError for other
  // failures (joining the group among them).
  void Start();
  // REQUIRES: not called from OnMulticast.
  void Stop();
  bool Active() const;

  TDatagramReadEvent OnMulticast;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tether
