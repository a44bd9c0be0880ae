#include "client/egress_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace waygate::client {
namespace {

std::vector<IpNetwork> networks(std::initializer_list<const char*> texts) {
  std::vector<IpNetwork> list;
  for (const char* text : texts) {
    list.push_back(*IpNetwork::parse(text));
  }
  return list;
}

Status admit(const EgressPolicy& policy, const char* address) {
  return policy.admit(boost::asio::ip::make_address(address));
}

TEST(EgressPolicy, ARefusalNamesTheAddressAndTheSetting) {
  const EgressPolicy policy({}, false, "WAYGATE_TARGET_ALLOW");
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      {"::ffff:169.254.169.254", "::ffff:169.254.169.254"},
  };
  for (const auto& c : cases) {
    auto admitted = admit(policy, c.address);
    ASSERT_FALSE(admitted.ok()) << c.address;
    EXPECT_EQ(admitted.error(),
              std::string(c.shown) +
                  " is not a public address (add its network to WAYGATE_TARGET_ALLOW to admit it)");
    EXPECT_EQ(admitted.errorCode(), UpstreamFailure::refused);
  }
  EXPECT_TRUE(admit(policy, "8.8.8.8").ok());
  EXPECT_TRUE(admit(policy, "2606:4700:4700::1111").ok());
  EXPECT_EQ(admit(EgressPolicy(), "10.0.0.1").error(), "10.0.0.1 is not a public address");
}

// Allowed networks admit their addresses, also written inside IPv6, and nothing beside them.
TEST(EgressPolicy, AllowedNetworksAdmitTheirAddressesInEveryForm) {
  const EgressPolicy policy(networks({"192.168.1.0/24", "::1/128", "fd00::/8"}), false);
  const struct {
    const char* address;
    bool admitted;
  } cases[] = {
      {"192.168.1.7", true},
      {"::ffff:192.168.1.7", true},
      {"64:ff9b::c0a8:107", true},
      {"2002:c0a8:107::1", true},
      {"::1", true},
      {"fd12::1", true},
      {"192.168.2.1", false},
      {"::ffff:192.168.2.1", false},
      {"127.0.0.1", false},
      {"::ffff:127.0.0.1", false},  // ::1 is IPv6 loopback only
      {"fe80::1", false},
      {"8.8.8.8", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admit(policy, c.address).ok(), c.admitted) << c.address;
  }
}

TEST(EgressPolicy, AllAdmitsEveryAddress) {
  const EgressPolicy policy({}, true);
  for (const char* address : {"127.0.0.1", "169.254.169.254", "::1", "10.0.0.5", "ff02::1"}) {
    EXPECT_TRUE(admit(policy, address).ok()) << address;
  }
}

// Through an upstream proxy: names are the proxy's to resolve; addresses, in any form a resolver
// reads as one, are judged here.
TEST(EgressPolicy, HostsForAProxyAreJudgedWhenTheyAreAddresses) {
  const EgressPolicy policy;
  const struct {
    const char* host;
    bool admitted;
  } cases[] = {
      {"example.org", true},
      {"localhost", true},
      {"cafe", true},
      {"1.2.3.4.example", true},
      {"8.8.8.8", true},
      {"127.0.0.1", false},
      {"::1", false},
      {"::ffff:127.0.0.1", false},
      {"127.1", false},
      {"2130706433", false},
      {"0x7f000001", false},
      {"0177.0.0.1", false},
      {"0xa9.0xfe.0xa9.0xfe", false},
  };
  for (const auto& c : cases) {
    auto admitted = policy.admitHost(c.host);
    EXPECT_EQ(admitted.ok(), c.admitted) << c.host;
    if (!admitted.ok()) {
      EXPECT_EQ(admitted.errorCode(), UpstreamFailure::refused) << c.host;
    }
  }
}

}  // namespace
}  // namespace waygate::client
