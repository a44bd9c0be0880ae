/*
 * Checks the reader that turns a comma-separated list of networks, or the single word all, into
 * two Config fields: a list of networks and a flag that admits every target. The tests look at
 * both fields together, since a value sets one and must leave the other off. A refused value
 * leaves neither set.
 */
#include "service/target_allow_variable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate::service {
namespace {

TEST(TargetAllowVariable, UnsetOrEmptyAdmitsNoNetwork) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "  "}) {
    Config config;
    // Both fields start out filled, so a blank value must reset them and not merely add nothing.
    config.allowedTargets = {*IpNetwork::parse("10.0.0.0/8")};
    config.allowAllTargets = true;
    ASSERT_TRUE(readTargetAllowVariable(value, config).ok());
    EXPECT_TRUE(config.allowedTargets.empty());
    EXPECT_FALSE(config.allowAllTargets);
  }
}

TEST(TargetAllowVariable, AllSwitchesTheCheckOff) {
  Config config;
  // Surrounding blanks are ignored, but the word is case-sensitive: ALL is read as a network
  // further down and fails.
  ASSERT_TRUE(readTargetAllowVariable(" all ", config).ok());
  EXPECT_TRUE(config.allowAllTargets);
  EXPECT_TRUE(config.allowedTargets.empty());
}

TEST(TargetAllowVariable, NetworksAreReadInOrder) {
  Config config;
  ASSERT_TRUE(readTargetAllowVariable("127.0.0.0/8, ::1/128,192.168.1.0/24", config).ok());
  EXPECT_FALSE(config.allowAllTargets);
  // Stops the test on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(config.allowedTargets.size(), 3U);
  EXPECT_EQ(config.allowedTargets[0], *IpNetwork::parse("127.0.0.0/8"));
  EXPECT_EQ(config.allowedTargets[1], *IpNetwork::parse("::1/128"));
  EXPECT_EQ(config.allowedTargets[2], *IpNetwork::parse("192.168.1.0/24"));
}

TEST(TargetAllowVariable, AnythingElseIsAnErrorNamingTheValueAndTheEntry) {
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"lan", "\"lan\": no prefix length (address/length)"},
      {"ALL", "\"ALL\": no prefix length (address/length)"},
      {"10.0.0.0/8,,192.168.0.0/16", "an empty entry"},
      {"10.0.0.0/8,", "an empty entry"},
      {"10.0.0.0/8;192.168.0.0/16",
       "\"10.0.0.0/8;192.168.0.0/16\": the prefix length must be a "
       "number from 0 to 32"},
      {"10.0.0.0/8,all", "\"all\" stands alone"},
      {"192.168.1.5/24", "\"192.168.1.5/24\": address bits are set past the prefix length"},
      {"10.0.0.0/8,fd00::/129", "\"fd00::/129\": the prefix length must be a number from 0 to 128"},
  };
  for (const auto& c : cases) {
    Config config;
    auto read = readTargetAllowVariable(c.value, config);
    ASSERT_FALSE(read.ok()) << c.value;
    EXPECT_EQ(read.error(), std::string("invalid WAYGATE_TARGET_ALLOW value \"") + c.value +
                                "\": " + c.reason +
                                " (comma-separated networks such as "
                                "\"192.168.1.0/24,fd00::/8\", or \"all\")");
    EXPECT_TRUE(config.allowedTargets.empty()) << c.value;
    EXPECT_FALSE(config.allowAllTargets) << c.value;
  }
}

}  // namespace
}  // namespace waygate::service
