#include "client/public_address.hpp"

#include <gtest/gtest.h>

namespace waygate::client {
namespace {

// Each range that is not public, at its first and last address, next to its public neighbours.
TEST(PublicAddress, EveryLocalOrReservedRangeIsNotPublicUpToItsEdges) {
  const struct {
    const char* address;
    bool isPublic;
  } cases[] = {
      // unspecified, "this network"
      {"0.0.0.0", false},
      {"0.255.255.255", false},
      {"1.0.0.0", true},
      // private 10/8
      {"9.255.255.255", true},
      {"10.0.0.0", false},
      {"10.255.255.255", false},
      {"11.0.0.0", true},
      // shared 100.64/10
      {"100.63.255.255", true},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.128.0.0", true},
      // loopback
      {"126.255.255.255", true},
      {"127.0.0.0", false},
      {"127.0.0.1", false},
      {"127.255.255.255", false},
      {"128.0.0.0", true},
      // link-local, cloud instance metadata
      {"169.253.255.255", true},
      {"169.254.0.0", false},
      {"169.254.169.254", false},
      {"169.254.255.255", false},
      {"169.255.0.0", true},
      // private 172.16/12
      {"172.15.255.255", true},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"172.32.0.0", true},
      // IETF protocol assignments, documentation TEST-NET-1
      {"191.255.255.255", true},
      {"192.0.0.0", false},
      {"192.0.0.255", false},
      {"192.0.1.0", true},
      {"192.0.1.255", true},
      {"192.0.2.0", false},
      {"192.0.2.255", false},
      {"192.0.3.0", true},
      // private 192.168/16
      {"192.167.255.255", true},
      {"192.168.0.0", false},
      {"192.168.255.255", false},
      {"192.169.0.0", true},
      // benchmarking 198.18/15
      {"198.17.255.255", true},
      {"198.18.0.0", false},
      {"198.19.255.255", false},
      {"198.20.0.0", true},
      // documentation TEST-NET-2 and TEST-NET-3
      {"198.51.99.255", true},
      {"198.51.100.0", false},
      {"198.51.100.255", false},
      {"198.51.101.0", true},
      {"203.0.112.255", true},
      {"203.0.113.0", false},
      {"203.0.113.255", false},
      {"203.0.114.0", true},
      // multicast, reserved, broadcast
      {"223.255.255.255", true},
      {"224.0.0.0", false},
      {"239.255.255.255", false},
      {"240.0.0.0", false},
      {"255.255.255.255", false},
      // public
      {"8.8.8.8", true},
      {"93.184.216.34", true},
      // IPv6: unspecified, loopback, IPv4-compatible, discard, and the rest outside 2000::/3
      {"::", false},
      {"::1", false},
      {"::2", false},
      {"::127.0.0.1", false},
      {"::8.8.8.8", false},
      {"100::", false},
      {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2000::", true},
      {"3fff:1000::", true},
      {"4000::", false},
      // unique-local, link-local, the old site-local, multicast
      {"fc00::", false},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"fe80::", false},
      {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"fec0::1", false},
      {"ff02::1", false},
      {"ff0e::1", false},
      // documentation 2001:db8::/32 and 3fff::/20, benchmarking 2001:2::/48
      {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"2001:db8::", false},
      {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:db9::", true},
      {"3fff::", false},
      {"3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:1:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"2001:2::", false},
      {"2001:2:0:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:2:1::", true},
      // IPv4 inside IPv6: mapped, NAT64, 6to4, judged by the IPv4 address
      {"::ffff:127.0.0.1", false},
      {"::ffff:0.0.0.0", false},
      {"::ffff:169.254.169.254", false},
      {"::ffff:10.1.2.3", false},
      {"::ffff:8.8.8.8", true},
      {"64:ff9b::7f00:1", false},
      {"64:ff9b::a9fe:a9fe", false},
      {"64:ff9b::808:808", true},
      {"64:ff9b:1::808:808", false},  // the local-use NAT64 prefix
      {"2002:7f00:1::", false},
      {"2002:c0a8:101:ffff::1", false},
      {"2002:808:808::1", true},
      // public
      {"2606:4700:4700::1111", true},
      {"2a00:1450:4001:81c::200e", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPubliclyRoutable(boost::asio::ip::make_address(c.address)), c.isPublic)
        << c.address;
  }
}

}  // namespace
}  // namespace waygate::client
