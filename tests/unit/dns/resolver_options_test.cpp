#include "dns/resolver_options.hpp"

#include <gtest/gtest.h>

#include "base/quoted_string.hpp"

namespace waygate::dns {
namespace {

using std::chrono::milliseconds;

struct OptionsCase {
  const char* text;
  milliseconds timeout;
  int attempts;

  friend void PrintTo(const OptionsCase& c, std::ostream* os) { *os << quoteString(c.text); }
};

class ResolvConfOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(ResolvConfOptions, ReadTimeoutAndAttempts) {
  ResolverOptions options = ResolverOptions::parse(GetParam().text);
  EXPECT_EQ(options.timeout, GetParam().timeout);
  EXPECT_EQ(options.attempts, GetParam().attempts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolvConfOptions,
    testing::Values(OptionsCase{"", milliseconds(5000), 2},
                    OptionsCase{"nameserver 10.0.0.1\nsearch a.test\n", milliseconds(5000), 2},
                    OptionsCase{"options timeout:1 attempts:3 rotate\n", milliseconds(1000), 3},
                    OptionsCase{"options ndots:2\noptions attempts:4\n", milliseconds(5000), 4},
                    OptionsCase{"options timeout:0 attempts:-1\n", milliseconds(1000), 1},
                    OptionsCase{"# options timeout:9\noptions timeout:x\n", milliseconds(5000), 2},
                    OptionsCase{"   options   timeout:2\n", milliseconds(2000), 2}));

TEST(ResolverOptions, AMissingFileGivesTheDefaults) {
  EXPECT_EQ(ResolverOptions::load("/nonexistent/resolv.conf"), ResolverOptions());
}

}  // namespace
}  // namespace waygate::dns
