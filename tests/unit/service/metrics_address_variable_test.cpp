/*
 * Checks the reader that takes the metrics listen address from a C string into Config. An absent
 * value empties the setting, a valid host and port is stored unchanged, and anything else yields
 * an error that quotes the value and says which half is wrong.
 */
#include "service/metrics_address_variable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate::service {
namespace {

TEST(MetricsAddressVariable, UnsetOrEmptyMeansNoListener) {
  // The cast gives both list elements the same type; a bare nullptr beside a string literal would
  // not let the list type be deduced.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    Config config;
    // The old value proves that the reader clears the field rather than leaving it alone.
    config.metricsAddress = "left over";
    ASSERT_TRUE(readMetricsAddressVariable(value, config).ok());
    EXPECT_EQ(config.metricsAddress, "");
  }
}

TEST(MetricsAddressVariable, HostAndPortAreKeptAsGiven) {
  // Covers an empty host, IPv4, bracketed IPv6 and both ends of the port range, 1 and 65535.
  for (const char* value : {"127.0.0.1:9100", ":9100", "0.0.0.0:1", "[::1]:65535", "[::]:9100"}) {
    Config config;
    ASSERT_TRUE(readMetricsAddressVariable(value, config).ok()) << value;
    EXPECT_EQ(config.metricsAddress, value);
  }
}

TEST(MetricsAddressVariable, AnythingElseIsAnErrorNamingTheValue) {
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"9100", "no port"},
      {"127.0.0.1", "no port"},
      {"127.0.0.1:", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:0", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:65536", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:99999999999", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:91x", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:-1", "the port must be a number from 1 to 65535"},
      {"127.0.0.1:http", "the port must be a number from 1 to 65535"},
      {"localhost:9100", "the host must be empty or an IP address, an IPv6 address in brackets"},
      {"::1:9100", "the host must be empty or an IP address, an IPv6 address in brackets"},
      {"[127.0.0.1]:9100", "the host must be empty or an IP address, an IPv6 address in brackets"},
      {"[]:9100", "the host must be empty or an IP address, an IPv6 address in brackets"},
      {"256.0.0.1:9100", "the host must be empty or an IP address, an IPv6 address in brackets"},
  };
  // For ::1:9100 the host is blamed, not the port, so the text is not cut at its first colon.
  // Names such as localhost are refused, and so are brackets around an IPv4 address.
  for (const auto& c : cases) {
    Config config;
    auto read = readMetricsAddressVariable(c.value, config);
    ASSERT_FALSE(read.ok()) << c.value;
    EXPECT_EQ(read.error(), std::string("invalid WAYGATE_METRICS_ADDR value \"") + c.value +
                                "\": " + c.reason +
                                " (host:port, such as \"127.0.0.1:9100\" or \":9100\")");
    EXPECT_EQ(config.metricsAddress, "") << c.value;
  }
}

}  // namespace
}  // namespace waygate::service
