/*
 * Checks RedisEndpoint::parse from both sides. Accepted URLs are compared field by field and then
 * through redacted, which must hide the credentials; refused URLs must give an error text that
 * leaks neither password nor host.
 */
#include "redis/redis_endpoint.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace waygate::redis {
namespace {

struct EndpointCase {
  const char* url;
  // Filled in the order host, port, user, password, database, with the values already unescaped.
  RedisEndpoint endpoint;
  // Port and database are written out even when the URL left them to their defaults.
  const char* redacted;

  friend void PrintTo(const EndpointCase& c, std::ostream* os) { *os << c.url; }
};

class RedisUrls : public testing::TestWithParam<EndpointCase> {};

TEST_P(RedisUrls, ParseIntoTheEndpoint) {
  const EndpointCase& c = GetParam();
  auto parsed = RedisEndpoint::parse(c.url);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->host, c.endpoint.host);
  EXPECT_EQ(parsed->port, c.endpoint.port);
  EXPECT_EQ(parsed->user, c.endpoint.user);
  EXPECT_EQ(parsed->password, c.endpoint.password);
  EXPECT_EQ(parsed->database, c.endpoint.database);
  EXPECT_EQ(parsed->redacted(), c.redacted);
}

// A missing port means 6379, and a missing or empty path means database 0. Credentials are
// unescaped after the split, so "p%40ss%3Aword" can hold "@" and ":". IPv6 brackets are dropped
// from the host and put back by redacted, which masks a user name too but leaves an absent one
// empty. The scheme ignores case, while the host keeps its own.
INSTANTIATE_TEST_SUITE_P(RedisEndpoint, RedisUrls,
                         testing::Values(EndpointCase{"redis://cache",
                                                      {"cache", 6379, "", "", 0},
                                                      "redis://cache:6379/0"},
                                         EndpointCase{"redis://10.0.0.5:6380/",
                                                      {"10.0.0.5", 6380, "", "", 0},
                                                      "redis://10.0.0.5:6380/0"},
                                         EndpointCase{"redis://:s3cret@cache:6379/2",
                                                      {"cache", 6379, "", "s3cret", 2},
                                                      "redis://:***@cache:6379/2"},
                                         EndpointCase{"redis://app:p%40ss%3Aword@[::1]:7000/15",
                                                      {"::1", 7000, "app", "p@ss:word", 15},
                                                      "redis://***:***@[::1]:7000/15"},
                                         EndpointCase{"REDIS://Cache.Internal",
                                                      {"Cache.Internal", 6379, "", "", 0},
                                                      "redis://Cache.Internal:6379/0"}));

// Whatever is wrong, the error repeats neither the URL nor its password.
TEST(RedisEndpoint, BadUrlsAreErrorsThatKeepThePasswordOut) {
  // Each password begins with "pw" and the hosts are named "cache", so two searches are enough to
  // spot a leak. A user part without a colon is refused, as are port 0, a port above 65535, a
  // second path segment and a query.
  for (const char* url :
       {"", "cache:6379", "rediss://:pw1@cache:6379", "http://:pw2@cache", "redis://:pw3@",
        "redis://:pw4@cache:0", "redis://:pw5@cache:99999", "redis://:pw6@cache:6379/one",
        "redis://:pw7@cache/1/2", "redis://:pw8@cache?db=1", "redis://pw9@cache",
        "redis://:pw10@cache:63 79"}) {
    auto parsed = RedisEndpoint::parse(url);
    ASSERT_FALSE(parsed.ok()) << url;
    EXPECT_EQ(parsed.error().find("pw"), std::string::npos) << parsed.error();
    EXPECT_EQ(parsed.error().find("cache"), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace waygate::redis
