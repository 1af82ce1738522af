#pragma once

// Asio stays behind this folder: public headers of the socket layer name none
// of its types, so users of the library need no Asio.
#include <asio.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tether/platform/ip_version.h"

namespace tether::detail {

asio::ip::tcp TcpProtocol(TIPVersion AVersion);
asio::ip::udp UdpProtocol(TIPVersion AVersion);
// The wildcard address of the version, to listen on every local address.
asio::ip::address AnyAddress(TIPVersion AVersion);

// REQUIRES: 0 <= APort <= 65535; raises ESocketError otherwise.
uint16_t CheckedPort(int APort);

// Raises ECouldNotBind when the address is in use, ESocketError otherwise.
[[noreturn]] void RaiseSocketError(std::string_view AWhat, const asio::error_code& AError);

// The address as the socket reports it (an IPv4-mapped IPv6 address keeps
// its mapped form); without brackets.
std::string AddressText(const asio::ip::address& AAddress);

// AText as a multicast address of the version; anything else raises
// EInvalidMulticastAddress.
asio::ip::address MulticastGroupAddress(TIPVersion AVersion, const std::string& AText);

// The interface for IPv6 multicast: the first one that is up, can multicast,
// is no loopback and has an address beyond link scope (one the LAN routes
// to); 0 lets the system choose when there is none. IPv6 multicast routes
// name every interface, and the system's choice may fall on one without a
// usable address.
unsigned int MulticastInterfaceV6();

// Only datagrams of the socket's own groups, not of groups that other
// sockets of the host joined on the same port.
class TMulticastAllOff {
 public:
  explicit TMulticastAllOff(TIPVersion AVersion) : FVersion(AVersion) {}
  int level(const asio::ip::udp&) const;
  int name(const asio::ip::udp&) const;
  const void* data(const asio::ip::udp&) const { return &FValue; }
  std::size_t size(const asio::ip::udp&) const { return sizeof FValue; }

 private:
  TIPVersion FVersion;
  int FValue = 0;
};

// The first endpoint of AHost (an address or a name) in the version's family.
// A name that does not resolve raises ESocketError.
asio::ip::udp::endpoint ResolveDatagramTarget(TIPVersion AVersion, const std::string& AHost, int APort);

// Sends one datagram; waits (bounded) while the socket's buffer is full.
void SendDatagram(asio::ip::udp::socket& ASocket, const std::vector<uint8_t>& AData,
                  const asio::ip::udp::endpoint& ATarget);

}  // namespace tether::detail
