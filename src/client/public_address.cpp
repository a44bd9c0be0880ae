#include "client/public_address.hpp"

#include <string_view>
#include <vector>

#include "base/ip_network.hpp"

namespace waygate::client {

namespace {

namespace ip = boost::asio::ip;

std::vector<IpNetwork> networks(std::initializer_list<std::string_view> texts) {
  std::vector<IpNetwork> list;
  for (std::string_view text : texts) {
    list.push_back(*IpNetwork::parse(text));
  }
  return list;
}

const std::vector<IpNetwork>& nonPublicNetworks() {
  static const std::vector<IpNetwork> kNetworks = networks({
      "0.0.0.0/8",        // this network; 0.0.0.0 is the unspecified address
      "10.0.0.0/8",       // private
      "100.64.0.0/10",    // shared address space (carrier-grade NAT)
      "127.0.0.0/8",      // loopback
      "169.254.0.0/16",   // link-local, cloud instance metadata
      "172.16.0.0/12",    // private
      "192.0.0.0/24",     // IETF protocol assignments
      "192.0.2.0/24",     // documentation (TEST-NET-1)
      "192.168.0.0/16",   // private
      "198.18.0.0/15",    // benchmarking
      "198.51.100.0/24",  // documentation (TEST-NET-2)
      "203.0.113.0/24",   // documentation (TEST-NET-3)
      "224.0.0.0/4",      // multicast
      "240.0.0.0/4",      // reserved, and the broadcast address 255.255.255.255
      "2001:2::/48",      // benchmarking
      "2001:db8::/32",    // documentation
      "3fff::/20",        // documentation
  });
  return kNetworks;
}

// Global unicast: every other IPv6 address (loopback, unspecified, unique-local, link-local,
// multicast, the discard prefix, ...) is for local use or not assigned.
const IpNetwork& globalUnicast() {
  static const IpNetwork kNetwork = *IpNetwork::parse("2000::/3");
  return kNetwork;
}

ip::address_v4 ipv4At(const ip::address_v6::bytes_type& bytes, std::size_t first) {
  return ip::address_v4(ip::address_v4::bytes_type{bytes[first], bytes[first + 1], bytes[first + 2],
                                                   bytes[first + 3]});
}

}  // namespace

std::optional<ip::address_v4> carriedIpv4(const ip::address_v6& address) {
  const auto bytes = address.to_bytes();
  static const IpNetwork kMapped = *IpNetwork::parse("::ffff:0:0/96");
  static const IpNetwork kNat64 = *IpNetwork::parse("64:ff9b::/96");
  static const IpNetwork k6to4 = *IpNetwork::parse("2002::/16");
  if (kMapped.contains(address) || kNat64.contains(address)) {
    return ipv4At(bytes, 12);
  }
  if (k6to4.contains(address)) {
    return ipv4At(bytes, 2);
  }
  return std::nullopt;
}

bool isPubliclyRoutable(const ip::address& address) {
  if (address.is_v6()) {
    if (auto carried = carriedIpv4(address.to_v6())) {
      return isPubliclyRoutable(*carried);
    }
    if (!globalUnicast().contains(address)) {
      return false;
    }
  }
  for (const IpNetwork& network : nonPublicNetworks()) {
    if (network.contains(address)) {
      return false;
    }
  }
  return true;
}

}  // namespace waygate::client
