/*
 * Stateless helpers the socket layer shares. They pick the protocol and wildcard address for an IP
 * version and check ports. They map Asio errors onto ECouldNotBind or ESocketError, validate
 * multicast groups and choose an IPv6 multicast interface. They also resolve datagram targets and
 * send single datagrams, waiting while the send buffer is full. TMulticastAllOff supplies level,
 * name, data and size so that Asio's set_option can write an int 0 for the all-groups multicast
 * option.
 */
#include "tether/platform/detail/socket_support.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "tether/consts.h"
#include "tether/platform/detail/socket_wait.h"
#include "tether/platform/socket_error.h"

namespace tether::detail {
namespace {

// A datagram that cannot leave within this time is reported as a failure.
constexpr int SendWaitMs = 5000;

}  // namespace

asio::ip::tcp TcpProtocol(TIPVersion AVersion) {
  // Any version other than IP_IPv6 selects IPv4, here and in the two functions below.
  return AVersion == TIPVersion::IP_IPv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
}

asio::ip::udp UdpProtocol(TIPVersion AVersion) {
  return AVersion == TIPVersion::IP_IPv6 ? asio::ip::udp::v6() : asio::ip::udp::v4();
}

asio::ip::address AnyAddress(TIPVersion AVersion) {
  if (AVersion == TIPVersion::IP_IPv6) return asio::ip::address_v6::any();
  return asio::ip::address_v4::any();
}

uint16_t CheckedPort(int APort) {
  // For example -1 or 70000 raise, while 0 passes, which a bind takes as any free port.
  if (APort < 0 || APort > 65535) throw ESocketError("Invalid port " + std::to_string(APort));
  return static_cast<uint16_t>(APort);
}

void RaiseSocketError(std::string_view AWhat, const asio::error_code& AError) {
  std::string message(AWhat);
  message += ": ";
  message += AError.message();
  // Only address_in_use becomes ECouldNotBind; every other code, access denied included, raises
  // plain ESocketError with the same "what: reason" message.
  if (AError == asio::error::address_in_use) throw ECouldNotBind(message);
  throw ESocketError(message);
}

asio::ip::address MulticastGroupAddress(TIPVersion AVersion, const std::string& AText) {
  asio::error_code error;
  const asio::ip::address address = asio::ip::make_address(AText, error);
  const bool rightFamily = AVersion == TIPVersion::IP_IPv6 ? address.is_v6() : address.is_v4();
  if (error || !rightFamily || !address.is_multicast()) {
    throw EInvalidMulticastAddress(std::string(SInvalidMulticastAddress));
  }
  return address;
}

unsigned int MulticastInterfaceV6() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  unsigned int index = 0;
  // The loop ends at the first match because index turns nonzero; if if_nametoindex returns 0, the
  // search goes on.
  for (const ifaddrs* entry = list; entry != nullptr && index == 0; entry = entry->ifa_next) {
    const unsigned int flags = entry->ifa_flags;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
    // Interfaces that are down, cannot multicast or are loopback are skipped.
    if ((flags & IFF_UP) == 0 || (flags & IFF_MULTICAST) == 0 || (flags & IFF_LOOPBACK) != 0) continue;
    in6_addr address{};
    // The address is copied into a local in6_addr for the IN6_IS_ADDR checks below.
    std::memcpy(&address, &reinterpret_cast<const sockaddr_in6*>(static_cast<const void*>(entry->ifa_addr))->sin6_addr,
                sizeof address);
    // Link-local (fe80::/10) and loopback (::1) addresses do not qualify the interface.
    if (IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_LOOPBACK(&address)) continue;
    index = ::if_nametoindex(entry->ifa_name);
  }
  ::freeifaddrs(list);
  // 0 also when getifaddrs itself fails.
  return index;
}

std::string AddressText(const asio::ip::address& AAddress) { return AAddress.to_string(); }

int TMulticastAllOff::level(const asio::ip::udp&) const {
  // The level follows the version: IPPROTO_IPV6 for IPv6, IPPROTO_IP otherwise.
  return FVersion == TIPVersion::IP_IPv6 ? IPPROTO_IPV6 : IPPROTO_IP;
}

int TMulticastAllOff::name(const asio::ip::udp&) const {
  // The option name likewise follows the version: IPV6_MULTICAST_ALL for IPv6, IP_MULTICAST_ALL
  // otherwise.
  return FVersion == TIPVersion::IP_IPv6 ? IPV6_MULTICAST_ALL : IP_MULTICAST_ALL;
}

asio::ip::udp::endpoint ResolveDatagramTarget(TIPVersion AVersion, const std::string& AHost, int APort) {
  const uint16_t port = CheckedPort(APort);
  asio::error_code error;
  // A literal address is used as given, without checking its family against AVersion; only names
  // go through the resolver.
  const asio::ip::address literal = asio::ip::make_address(AHost, error);
  if (!error) return {literal, port};
  asio::io_context context;
  asio::ip::udp::resolver resolver(context);
  // numeric_service makes the port text a number, never a service name to look up.
  const auto found = resolver.resolve(UdpProtocol(AVersion), AHost, std::to_string(port),
                                      asio::ip::udp::resolver::numeric_service, error);
  // An empty result becomes host_not_found, so the dereference below never meets an empty range.
  if (!error && found.empty()) error = asio::error::host_not_found;
  if (error) RaiseSocketError("Could not resolve \"" + AHost + "\"", error);
  return found.begin()->endpoint();
}

void SendDatagram(asio::ip::udp::socket& ASocket, const std::vector<uint8_t>& AData,
                  const asio::ip::udp::endpoint& ATarget) {
  for (;;) {
    asio::error_code error;
    // Each would_block waits up to SendWaitMs for room and then retries; any other error, or a
    // wait that times out, raises.
    ASocket.send_to(asio::buffer(AData), ATarget, 0, error);
    if (!error) return;
    if (error != asio::error::would_block) RaiseSocketError("Could not send a datagram", error);
    if (WaitWritable(ASocket.native_handle(), SendWaitMs) == TReadiness::Timeout) {
      RaiseSocketError("Could not send a datagram", asio::error::timed_out);
    }
  }
}

}  // namespace tether::detail
