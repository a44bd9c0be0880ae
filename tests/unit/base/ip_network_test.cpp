/*
 * Checks address networks in two tables, one for which addresses a network holds and one for which
 * texts are refused and why, along with the test for plain address literals. Rows sit at the edges
 * of a range, where a wrong mask or comparison would show first.
 */
#include "base/ip_network.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate {
namespace {

// make_address throws on text that is not an address, so a mistyped row fails the test instead of
// being compared.
boost::asio::ip::address address(const char* text) {
  return boost::asio::ip::make_address(text);
}

TEST(IpNetwork, HoldsTheAddressesOfItsPrefixUpToItsEdges) {
  const struct {
    const char* network;
    const char* address;
    bool inside;
  } cases[] = {
      {"192.168.1.0/24", "192.168.1.0", true},
      {"192.168.1.0/24", "192.168.1.255", true},
      {"192.168.1.0/24", "192.168.0.255", false},
      {"192.168.1.0/24", "192.168.2.0", false},
      {"172.16.0.0/12", "172.31.255.255", true},  // a prefix that ends inside a byte
      {"172.16.0.0/12", "172.32.0.0", false},
      {"172.16.0.0/12", "172.15.255.255", false},
      {"127.0.0.1/32", "127.0.0.1", true},
      {"127.0.0.1/32", "127.0.0.2", false},
      {"0.0.0.0/0", "255.255.255.255", true},
      {"0.0.0.0/0", "::", false},  // IPv4 networks hold no IPv6 address
      {"10.0.0.0/8", "::ffff:10.0.0.1", false},
      {"fc00::/7", "fdff:ffff::1", true},
      {"fc00::/7", "fe00::", false},
      {"fc00::/7", "fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"::1/128", "::1", true},
      {"::1/128", "::2", false},
      {"::/0", "ffff::1", true},
      {"::/0", "0.0.0.0", false},
      {"fe80::/10", "fe80::1%1", true},  // a zone does not change the address
  };
  for (const auto& c : cases) {
    auto network = IpNetwork::parse(c.network);
    ASSERT_TRUE(network.ok()) << c.network << ": " << network.error();
    EXPECT_EQ(network->contains(address(c.address)), c.inside) << c.network << " " << c.address;
  }
}

// The address is expected without the square brackets of a URL, and a name that merely begins with
// an address is still a name.
TEST(IpLiteral, IsAnAddressAsAUrlHostWritesIt) {
  EXPECT_TRUE(isIpLiteral("192.0.2.1"));
  EXPECT_TRUE(isIpLiteral("::1"));
  EXPECT_FALSE(isIpLiteral("[::1]"));
  EXPECT_FALSE(isIpLiteral("192.0.2.1.example"));
  EXPECT_FALSE(isIpLiteral("localhost"));
}

TEST(IpNetwork, AnythingButAnAddressAndAPrefixLengthIsAnError) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"10.0.0.0", "no prefix length (address/length)"},
      {"", "no prefix length (address/length)"},
      {"/8", "not an IP address"},
      {"localhost/8", "not an IP address"},
      {"10.0/8", "not an IP address"},
      {"010.0.0.0/8", "not an IP address"},
      {" 10.0.0.0/8", "not an IP address"},
      {"fe80::%eth0/64", "not an IP address"},
      {"[::1]/128", "not an IP address"},
      {"10.0.0.0/", "the prefix length must be a number from 0 to 32"},
      {"10.0.0.0/33", "the prefix length must be a number from 0 to 32"},
      {"10.0.0.0/-1", "the prefix length must be a number from 0 to 32"},
      {"10.0.0.0/+8", "the prefix length must be a number from 0 to 32"},
      {"10.0.0.0/8/8", "the prefix length must be a number from 0 to 32"},
      {"10.0.0.0/99999999999", "the prefix length must be a number from 0 to 32"},
      {"::1/129", "the prefix length must be a number from 0 to 128"},
      {"10.0.0.1/8", "address bits are set past the prefix length"},
      {"192.168.1.128/24", "address bits are set past the prefix length"},
      {"172.17.0.0/12", "address bits are set past the prefix length"},
      {"fd00::1/8", "address bits are set past the prefix length"},
  };
  for (const auto& c : cases) {
    auto network = IpNetwork::parse(c.text);
    ASSERT_FALSE(network.ok()) << c.text;
    EXPECT_EQ(network.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace waygate
