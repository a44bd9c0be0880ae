// The client address that the access log names.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

#include "base/header_map.hpp"

namespace waygate::http {

// An IPv4 peer reached through a dual-stack socket (::ffff:a.b.c.d) is named as a.b.c.d.
boost::asio::ip::address unmapped(const boost::asio::ip::address& address);

// A reverse proxy on the same machine may name the real client: when the peer is a loopback
// address, that is the first entry of "X-Forwarded-For" when every entry is an IP address, else
// "X-Real-IP" when it is one. Any other peer is named by its own address, so a remote client
// cannot choose how it is logged.
std::string clientAddress(const HeaderMap& headers, const boost::asio::ip::address& peer);

}  // namespace waygate::http
