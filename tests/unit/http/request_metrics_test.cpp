#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/metrics_registry.hpp"
#include "http/http_metrics.hpp"

namespace waygate::http {
namespace {

using namespace std::chrono_literals;

// The lines of one family in the text, in order.
std::string linesOf(const std::string& text, const std::string& prefix) {
  std::string lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at + 1);
    if (line.starts_with(prefix)) {
      lines += line;
    }
    at = end + 1;
  }
  return lines;
}

// Routes are counted under the patterns they were registered with, in the order the patterns
// came, ahead of the router's own answers; two routes of one pattern (GET and OPTIONS) share it.
TEST(RequestMetrics, RoutesAreCountedUnderTheirPatternsAndTheRoutersAnswersUnderTheirNames) {
  metrics::Registry registry(16384);
  RequestMetrics requests(registry);
  const RouteLabel forward = requests.labelOf("/api/proxy/*proxyPath");
  const RouteLabel health = requests.labelOf("/md5/");
  requests.labelOf("/never-requested");
  EXPECT_EQ(requests.labelOf("/api/proxy/*proxyPath"), forward);
  EXPECT_NE(health, forward);

  requests.count(health, 200, 2ms);
  requests.count(forward, 200, 1s);
  requests.count(forward, 200, 20ms);
  requests.count(forward, 502, 3ms);
  requests.count(RouteLabel::redirect, 301, 1ms);
  requests.count(RouteLabel::notFound, 404, 1ms);
  requests.countRefusal(431);
  requests.countRefusal(999);

  const std::string text = registry.render();
  EXPECT_EQ(linesOf(text, "waygate_http_requests_total{"),
            "waygate_http_requests_total{route=\"/api/proxy/*proxyPath\",status=\"200\"} 2\n"
            "waygate_http_requests_total{route=\"/api/proxy/*proxyPath\",status=\"502\"} 1\n"
            "waygate_http_requests_total{route=\"/md5/\",status=\"200\"} 1\n"
            "waygate_http_requests_total{route=\"redirect\",status=\"301\"} 1\n"
            "waygate_http_requests_total{route=\"not_found\",status=\"404\"} 1\n"
            "waygate_http_requests_total{route=\"refused\",status=\"431\"} 1\n"
            "waygate_http_requests_total{route=\"refused\",status=\"other\"} 1\n");
  EXPECT_EQ(linesOf(text, "waygate_http_request_duration_seconds_count{"),
            "waygate_http_request_duration_seconds_count{route=\"/api/proxy/*proxyPath\"} 3\n"
            "waygate_http_request_duration_seconds_count{route=\"/md5/\"} 1\n"
            "waygate_http_request_duration_seconds_count{route=\"redirect\"} 1\n"
            "waygate_http_request_duration_seconds_count{route=\"not_found\"} 1\n");
  EXPECT_NE(text.find("waygate_http_request_duration_seconds_bucket{route=\"/api/proxy/"
                      "*proxyPath\",le=\"0.025\"} 2\n"),
            std::string::npos)
      << text;
}

// Patterns past the limit share "other": a process whose routers keep registering new patterns
// does not grow its metrics without end.
TEST(RequestMetrics, PatternsPastTheLimitAreCountedAsOther) {
  metrics::Registry registry(16384);
  RequestMetrics requests(registry);
  for (std::size_t i = 0; i < kRoutePatternLimit; ++i) {
    EXPECT_EQ(requests.labelOf("/" + std::to_string(i)), static_cast<RouteLabel>(i));
  }
  const RouteLabel late = requests.labelOf("/late");
  EXPECT_EQ(late, RouteLabel::other);
  EXPECT_EQ(requests.labelOf("/0"), static_cast<RouteLabel>(0));
  const std::string last = "/" + std::to_string(kRoutePatternLimit - 1);
  requests.count(late, 200, 1ms);
  requests.count(requests.labelOf("/later"), 200, 1ms);
  requests.count(requests.labelOf(last), 404, 1ms);

  EXPECT_EQ(linesOf(registry.render(), "waygate_http_requests_total{"),
            "waygate_http_requests_total{route=\"" + last + "\",status=\"404\"} 1\n" +
                "waygate_http_requests_total{route=\"other\",status=\"200\"} 2\n");
}

}  // namespace
}  // namespace waygate::http
