// A network of IP addresses written as a CIDR prefix: "192.168.1.0/24", "fd00::/8",
// "127.0.0.1/32". IPv4 and IPv6 networks are apart: 10.0.0.0/8 holds no IPv6 address, not even
// ::ffff:10.0.0.1 (whoever must judge such a form by the IPv4 address inside does that first).
#pragma once

#include <array>
#include <boost/asio/ip/address.hpp>
#include <string_view>

#include "base/result.hpp"

namespace waygate {

// An IPv4 or IPv6 address as written in a URL's host, without brackets: "192.0.2.1", "::1".
bool isIpLiteral(std::string_view host);

class IpNetwork {
 public:
  // "address/length": an IP address without a zone, then a prefix length of 0 to 32 (IPv4) or 0
  // to 128 (IPv6), and no address bit set past the prefix. Errors say what is wrong without
  // repeating the text.
  static Result<IpNetwork> parse(std::string_view text);

  bool contains(const boost::asio::ip::address& address) const;

  bool operator==(const IpNetwork&) const = default;

 private:
  IpNetwork(bool v4, std::array<unsigned char, 16> bytes, unsigned length)
      : v4_(v4), bytes_(bytes), length_(length) {}

  bool v4_ = true;
  std::array<unsigned char, 16> bytes_{};  // the IPv4 address in the first 4
  unsigned length_ = 0;
};

}  // namespace waygate
