#include "http/http_metrics.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/metric_counter.hpp"
#include "base/metric_histogram.hpp"

namespace waygate::http {

namespace {

constexpr std::array<std::string_view, 8> kRouteNames{
    "/md5/",    "/",         "/api/proxy", "/api/proxy/*proxyPath",
    "redirect", "not_found", "refused",    "other"};
// Statuses 100 to 599 have a series each; anything else is counted as "other".
constexpr int kFirstStatus = 100;
constexpr int kLastStatus = 599;
constexpr std::size_t kStatusValues = kLastStatus - kFirstStatus + 2;

metrics::Dimension routeDimension() {
  return {"route", std::vector<std::string>(kRouteNames.begin(), kRouteNames.end())};
}

metrics::Dimension statusDimension() {
  metrics::Dimension dimension{"status", {}};
  for (int status = kFirstStatus; status <= kLastStatus; ++status) {
    dimension.values.push_back(std::to_string(status));
  }
  dimension.values.emplace_back("other");
  return dimension;
}

std::size_t statusIndex(int status) {
  if (status < kFirstStatus || status > kLastStatus) {
    return kStatusValues - 1;
  }
  return static_cast<std::size_t>(status - kFirstStatus);
}

// 1 ms to 10 s, in nanoseconds.
std::vector<std::uint64_t> latencyBounds() {
  constexpr std::uint64_t kMillisecond = 1'000'000;
  std::vector<std::uint64_t> bounds;
  constexpr std::array<std::uint64_t, 13> kMilliseconds{1,   2,   5,    10,   25,   50,   100,
                                                        250, 500, 1000, 2500, 5000, 10000};
  for (std::uint64_t milliseconds : kMilliseconds) {
    bounds.push_back(milliseconds * kMillisecond);
  }
  return bounds;
}

const metrics::Counter kRequests(metrics::Registry::shared(), "waygate_http_requests_total",
                                 "HTTP requests answered, by route pattern and status.",
                                 {routeDimension(), statusDimension()}, /*sparse=*/true);

const metrics::Histogram kLatency(
    metrics::Registry::shared(), "waygate_http_request_duration_seconds",
    "Time from a request's head to the end of its answer, by route pattern.", latencyBounds(), 1e9,
    {routeDimension()}, /*sparse=*/true);

const metrics::Gauge kOpenConnections(metrics::Registry::shared(), "waygate_http_connections_open",
                                      "Client connections open.");

}  // namespace

RouteLabel routeLabelOf(std::string_view pattern) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(RouteLabel::redirect); ++i) {
    if (pattern == kRouteNames[i]) {
      return static_cast<RouteLabel>(i);
    }
  }
  return RouteLabel::other;
}

void countRequest(RouteLabel route, int status, std::chrono::steady_clock::duration latency) {
  const auto index = static_cast<std::size_t>(route);
  kRequests.add(index * kStatusValues + statusIndex(status));
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count();
  kLatency.observe(static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)), index);
}

void countRefusal(int status) {
  kRequests.add(static_cast<std::size_t>(RouteLabel::refused) * kStatusValues +
                statusIndex(status));
}

const metrics::Gauge& openConnections() {
  return kOpenConnections;
}

}  // namespace waygate::http
