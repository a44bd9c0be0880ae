/*
 * Checks how duration texts become nanosecond counts and how the two search cache settings fill a
 * Config. Accepted durations run through a parameterised suite, refused ones through a plain loop.
 * The last test hands the settings over as C strings, with null for an unset variable, and reuses
 * one Config so that later calls must overwrite what earlier ones left.
 */
#include "service/duration.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "service/search_cache_variables.hpp"

namespace waygate::service {
namespace {

using namespace std::chrono_literals;

struct DurationCase {
  const char* text;
  std::chrono::nanoseconds value;

  // GoogleTest finds this by argument-dependent lookup; without it a case would be printed as raw
  // bytes, pointer included.
  friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ValidDurations : public testing::TestWithParam<DurationCase> {};

TEST_P(ValidDurations, ReadAsGoReadsThem) {
  auto parsed = parseDuration(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->count(), GetParam().value.count());
}

// A bare zero needs no unit. Digits below a nanosecond are dropped, so 1.0000000001s is exactly
// 1s. 2562047h is 9223369200 s, just under the signed 64-bit limit of about 9223372036.85 s.
INSTANTIATE_TEST_SUITE_P(
    Duration, ValidDurations,
    testing::Values(DurationCase{"0", 0ns}, DurationCase{"+0", 0ns}, DurationCase{"90s", 90s},
                    DurationCase{"5m", 5min}, DurationCase{"1h30m", 90min},
                    DurationCase{"1.5h", 90min}, DurationCase{"2h45m30.5s", 2h + 45min + 30500ms},
                    DurationCase{".5s", 500ms}, DurationCase{"1.s", 1s},
                    DurationCase{"250ms", 250ms}, DurationCase{"3us", 3us},
                    DurationCase{"3µs", 3us}, DurationCase{"7ns", 7ns}, DurationCase{"-1m", -1min},
                    DurationCase{"1.0000000001s", 1s}, DurationCase{"2562047h", 2562047h}));

// One hour more than the largest accepted value, 2562048h, is 9223372800 s and overflows. A sign
// may only lead the whole text, hence 1m-1s fails.
TEST(Duration, TextsThatAreNoDurationAreErrors) {
  for (const char* text : {"", "s", "10", "1.5", "1x", "1h 30m", ".s", "1hh", "-", "five minutes",
                           "1m-1s", "9223372036854775808ns", "2562048h"}) {
    EXPECT_FALSE(parseDuration(text).ok()) << text;
  }
}

TEST(SearchCacheVariables, UnsetMeansNoCacheAndTheTimeToLiveIsChecked) {
  Config config;
  ASSERT_TRUE(readSearchCacheVariables(nullptr, nullptr, config).ok());
  EXPECT_EQ(config.searchCacheTtl, 0ms);
  EXPECT_FALSE(config.redis);

  ASSERT_TRUE(readSearchCacheVariables("1h30m", "redis://:secret@cache:6380/2", config).ok());
  EXPECT_EQ(config.searchCacheTtl, 90min);
  ASSERT_TRUE(config.redis);
  EXPECT_EQ(config.redis->host, "cache");
  EXPECT_EQ(config.redis->port, 6380);
  EXPECT_EQ(config.redis->password, "secret");
  EXPECT_EQ(config.redis->database, 2U);

  // The Config still holds the Redis settings from the call above, so an empty URL has to clear
  // them.
  ASSERT_TRUE(readSearchCacheVariables("1h30m", "", config).ok());
  EXPECT_FALSE(config.redis);

  // The URL is checked once, here, even when the time to live turns the cache off; the error
  // does not repeat the password.
  auto bad = readSearchCacheVariables("0", "redis://:secret@cache:0", config);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("invalid WAYGATE_REDIS_URL: ")) << bad.error();
  EXPECT_EQ(bad.error().find("secret"), std::string::npos) << bad.error();

  // The last two are well-formed durations, so the refusal comes from the reader's own limits: no
  // negative time, and nothing as short as half a millisecond.
  for (const char* bad : {"soon", "-5m", "500us"}) {
    Config untouched;
    auto read = readSearchCacheVariables(bad, nullptr, untouched);
    ASSERT_FALSE(read.ok()) << bad;
    EXPECT_TRUE(read.error().starts_with(std::string("invalid WAYGATE_SEARCH_CACHE_TTL value \"") +
                                         bad + "\": "))
        << read.error();
    EXPECT_EQ(untouched.searchCacheTtl, 0ms);
  }
}

}  // namespace
}  // namespace waygate::service
