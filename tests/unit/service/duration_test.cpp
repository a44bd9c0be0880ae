#include "shell/duration.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "shell/search_cache_variables.hpp"

namespace waygate {
namespace {

using namespace std::chrono_literals;

struct DurationCase {
  const char* text;
  std::chrono::nanoseconds value;

  friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ValidDurations : public testing::TestWithParam<DurationCase> {};

TEST_P(ValidDurations, ReadAsGoReadsThem) {
  auto parsed = parseDuration(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->count(), GetParam().value.count());
}

INSTANTIATE_TEST_SUITE_P(
    Duration, ValidDurations,
    testing::Values(DurationCase{"0", 0ns}, DurationCase{"+0", 0ns}, DurationCase{"90s", 90s},
                    DurationCase{"5m", 5min}, DurationCase{"1h30m", 90min},
                    DurationCase{"1.5h", 90min}, DurationCase{"2h45m30.5s", 2h + 45min + 30500ms},
                    DurationCase{".5s", 500ms}, DurationCase{"1.s", 1s},
                    DurationCase{"250ms", 250ms}, DurationCase{"3us", 3us},
                    DurationCase{"3µs", 3us}, DurationCase{"7ns", 7ns}, DurationCase{"-1m", -1min},
                    DurationCase{"1.0000000001s", 1s}, DurationCase{"2562047h", 2562047h}));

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
  EXPECT_EQ(config.redisUrl, "");

  ASSERT_TRUE(readSearchCacheVariables("1h30m", "redis://cache:6379", config).ok());
  EXPECT_EQ(config.searchCacheTtl, 90min);
  EXPECT_EQ(config.redisUrl, "redis://cache:6379");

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
}  // namespace waygate
