// The client address that the access log names.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

#include "base/header_map.hpp"

namespace waygate::http {

// An IPv4 peer reached through a dual-stack socket (::ffff:a.b.c.d) is named as a.b.c.d.
boost::asio::ip::address unmapped(const boost::asio::ip::address& address);

// A reverse proxy on the same machine may name the real client, loopback being the only trusted
// proxy: when the peer is a loopback address, "X-Forwarded-For" is read from the right, passing
// over loopback entries, and the first other address names the client; an entry that is no
// address ends the reading without a result, and "X-Real-IP" is then read the same way. Without a
// result, and for any other peer, the peer's own address is named, so a remote client cannot
// choose how it is logged.
std::string clientAddress(const HeaderMap& headers, const boost::asio::ip::address& peer);

// The same for every request of one connection: the peer is read and written out once.
class PeerAddress {
 public:
  explicit PeerAddress(const boost::asio::ip::address& peer);

  std::string clientOf(const HeaderMap& headers) const;

 private:
  std::string text_;
  bool loopback_;
};

}  // namespace waygate::http
