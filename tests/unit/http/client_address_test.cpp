#include "http/client_address.hpp"

#include <gtest/gtest.h>

namespace waygate::http {
namespace {

struct AddressCase {
  std::string peer;
  std::string forwardedFor;
  std::string realIp;
  std::string expected;
};

TEST(ClientAddress, TrustsForwardingHeadersOnlyFromLoopbackPeers) {
  const AddressCase cases[] = {
      {"127.0.0.1", "", "", "127.0.0.1"},
      // A reverse proxy appends what it saw: the list is read from the right, past loopback.
      {"127.0.0.1", "203.0.113.5, 10.0.0.1", "", "10.0.0.1"},
      {"127.0.0.1", " 203.0.113.5 ,10.0.0.1 ", "", "10.0.0.1"},
      {"127.0.0.1", "6.6.6.6, 198.51.100.9", "", "198.51.100.9"},
      {"127.0.0.1", "6.6.6.6, 198.51.100.9, 127.0.0.1, ::1", "", "198.51.100.9"},
      {"127.0.0.1", "6.6.6.6, ::ffff:127.0.0.2", "", "6.6.6.6"},
      {"127.0.0.1", "127.0.0.1", "", "127.0.0.1"},
      // An entry that is no address ends the walk; X-Real-IP is read the same way.
      {"127.0.0.1", "unknown, 203.0.113.5", "", "203.0.113.5"},
      {"127.0.0.1", "203.0.113.5, unknown", "198.51.100.7", "198.51.100.7"},
      {"127.0.0.1", "203.0.113.5, unknown, 127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "203.0.113.5,", "", "127.0.0.1"},
      {"127.0.0.1", "garbage", "", "127.0.0.1"},
      {"127.0.0.1", "junk", "7.7.7.7", "7.7.7.7"},
      {"127.0.0.1", "", "6.6.6.6, 2001:db8::7", "2001:db8::7"},
      {"127.0.0.1", "fe80::1%eth0", "", "127.0.0.1"},
      {"127.0.0.2", "203.0.113.5", "", "203.0.113.5"},
      {"::1", "203.0.113.5", "", "203.0.113.5"},
      {"::ffff:127.0.0.1", "203.0.113.5", "", "203.0.113.5"},
      // Only a loopback peer is trusted to name the client.
      {"198.51.100.1", "203.0.113.5", "192.0.2.9", "198.51.100.1"},
      {"::ffff:198.51.100.1", "203.0.113.5", "", "198.51.100.1"},
  };
  for (const AddressCase& c : cases) {
    HeaderMap headers;
    if (!c.forwardedFor.empty())
      headers.add("X-Forwarded-For", c.forwardedFor);
    if (!c.realIp.empty())
      headers.add("X-Real-Ip", c.realIp);
    EXPECT_EQ(clientAddress(headers, boost::asio::ip::make_address(c.peer)), c.expected)
        << c.peer << " / " << c.forwardedFor << " / " << c.realIp;
  }
}

}  // namespace
}  // namespace waygate::http
