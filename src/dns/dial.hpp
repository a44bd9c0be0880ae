// Opening a TCP connection to host:port: an IP literal as it is, a host name to the first address
// of its cached answer (no other address is tried). Every connection has keep-alive probes (15 s
// idle, 15 s apart, 9 of them) and Nagle's algorithm off.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "dns/address_check.hpp"
#include "dns/cached_dialer.hpp"
#include "dns/deadline.hpp"

namespace waygate::dns {

struct DialTarget {
  std::string host;  // a name or an IP literal, without brackets
  std::uint16_t port = 0;
  // When set, the address about to be dialled must pass it; nothing is sent to one that does not.
  const AddressCheck* check = nullptr;
};

// How far a dial got: the name lookup, the check of the address, or the connect.
enum class DialStep { lookup, admission, connect };

// `socket` is the caller's, so that the caller can close it to cut the dial short. Errors read
// "dial tcp 192.0.2.1:80: connect: connection refused", the lookup's error, or the check's
// refusal "dial tcp 10.0.0.1:80: <reason>" (with the refusal's code); `step` tells which step a
// failure came from.
boost::asio::awaitable<Status> dialTcp(const CachedDialer& dialer, const DialTarget& target,
                                       Deadline deadline, boost::asio::ip::tcp::socket& socket,
                                       DialStep& step);

// "host:port", with an IPv6 address in brackets.
std::string joinHostPort(std::string_view host, std::uint16_t port);

// An operating system error as Go words it: "connection refused", "connection reset by peer".
std::string systemErrorText(const boost::system::error_code& ec);

}  // namespace waygate::dns
