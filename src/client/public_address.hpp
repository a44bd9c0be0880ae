// Which IP addresses are publicly routable: those a host on the internet could be reached at,
// which excludes the machine itself and every network that only means something locally.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>

namespace waygate::client {

// The IPv4 address an IPv6 address carries in one of the forms that lead to it: IPv4-mapped
// (::ffff:0:0/96), the NAT64 well-known prefix (64:ff9b::/96) and 6to4 (2002::/16).
std::optional<boost::asio::ip::address_v4> carriedIpv4(const boost::asio::ip::address_v6& address);

// False for loopback, unspecified, private, shared (100.64/10), link-local, unique-local,
// multicast, reserved, documentation and benchmarking addresses, and for every IPv6 address
// outside the global unicast range 2000::/3. An IPv6 form that carries an IPv4 address is judged
// by that address.
bool isPubliclyRoutable(const boost::asio::ip::address& address);

}  // namespace waygate::client
