#include "http/access_log.hpp"

#include <gtest/gtest.h>

namespace waygate::http {
namespace {

using namespace std::chrono_literals;

TEST(Latency, ReadsLikeADurationText) {
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {0ns, "0s"},
      {999ns, "999ns"},
      {1500ns, "1.5µs"},
      {512us, "512µs"},
      {1234567ns, "1.234567ms"},
      {20ms, "20ms"},
      {1500ms, "1.5s"},
      {59s + 900ms, "59.9s"},
      {1min, "1m0s"},
      {61s + 700ms, "1m1s"},  // past a minute: whole seconds
      {2h + 3min + 4s, "2h3m4s"},
  };
  for (const auto& [latency, text] : cases) {
    EXPECT_EQ(formatLatency(latency), text) << latency.count();
  }
}

AccessLogEntry entry(const std::vector<std::string>* errors = nullptr) {
  AccessLogEntry e;
  e.completedAt.tm_year = 124;
  e.completedAt.tm_mon = 2;
  e.completedAt.tm_mday = 5;
  e.completedAt.tm_hour = 8;
  e.completedAt.tm_min = 9;
  e.completedAt.tm_sec = 10;
  e.status = 200;
  e.latency = 1234567ns;
  e.clientAddress = "127.0.0.1";
  e.method = "GET";
  e.path = "/md5/";
  e.errors = errors;
  return e;
}

TEST(AccessLogLine, PlainLayout) {
  EXPECT_EQ(formatAccessLogLine(entry(), false),
            "[WAYGATE] 2024/03/05 - 08:09:10 | 200 |    1.234567ms |       127.0.0.1 | GET      "
            "\"/md5/\"\n");
}

TEST(AccessLogLine, QueryQuotingAndErrors) {
  std::vector<std::string> errors{"first", "second"};
  AccessLogEntry e = entry(&errors);
  e.status = 404;
  e.latency = 512us;
  e.method = "OPTIONS";
  e.path = "/api/proxy/a\"b\n";
  e.rawQuery = "x=1";
  e.clientAddress = "2001:db8::1";
  EXPECT_EQ(formatAccessLogLine(e, false),
            "[WAYGATE] 2024/03/05 - 08:09:10 | 404 |         512µs |     2001:db8::1 | OPTIONS  "
            "\"/api/proxy/a\\\"b\\n?x=1\"\nError #01: first\nError #02: second\n");
}

TEST(AccessLogLine, ColoursStatusAndMethod) {
  struct Case {
    int status;
    std::string method;
    std::string statusColour;
    std::string methodColour;
  };
  const Case cases[] = {
      {200, "GET", "\x1b[97;42m", "\x1b[97;44m"},   {301, "POST", "\x1b[90;47m", "\x1b[97;46m"},
      {404, "PUT", "\x1b[90;43m", "\x1b[90;43m"},   {500, "DELETE", "\x1b[97;41m", "\x1b[97;41m"},
      {101, "PATCH", "\x1b[90;47m", "\x1b[97;42m"}, {200, "HEAD", "\x1b[97;42m", "\x1b[97;45m"},
      {600, "BREW", "\x1b[97;41m", "\x1b[0m"},
  };
  for (const Case& c : cases) {
    AccessLogEntry e = entry();
    e.status = c.status;
    e.method = c.method;
    std::string line = formatAccessLogLine(e, true);
    EXPECT_NE(line.find("|" + c.statusColour + " " + std::to_string(c.status) + " \x1b[0m|"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("|" + c.methodColour + " " + c.method), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace waygate::http
