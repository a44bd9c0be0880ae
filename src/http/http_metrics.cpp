/*
 * Counts answered and refused requests by route and status, and times the answered ones by route.
 * A RouteLabel doubles as an index into the route dimension: labelOf hands out the low slots as
 * patterns arrive, and the enum's fixed values land on the names appended behind them. count and
 * countRefusal turn label and status into one flat cell index, so the dimension values and the
 * enum must stay in the same order.
 */
#include "http/http_metrics.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace waygate::http {

namespace {

// Statuses 100 to 599 have a series each; anything else is counted as "other".
constexpr int kFirstStatus = 100;
constexpr int kLastStatus = 599;
// One slot for each status plus a last one for "other": 599 - 100 + 2 = 501.
constexpr std::size_t kStatusValues = kLastStatus - kFirstStatus + 2;

// The patterns' values, still unnamed, then the router's own answers.
metrics::Dimension routeDimension() {
  metrics::Dimension dimension{"route", std::vector<std::string>(kRoutePatternLimit)};
  // The order must match RouteLabel from redirect on: these land on 24, 25, 26 and 27.
  for (const char* answer : {"redirect", "not_found", "refused", "other"}) {
    dimension.values.emplace_back(answer);
  }
  return dimension;
}

metrics::Dimension statusDimension() {
  metrics::Dimension dimension{"status", {}};
  for (int status = kFirstStatus; status <= kLastStatus; ++status) {
    dimension.values.push_back(std::to_string(status));
  }
  dimension.values.emplace_back("other");
  return dimension;
}

// Maps 100 to 0, 404 to 304 and 599 to 499; a status such as 0 or 600 gets 500, the "other" slot.
std::size_t statusIndex(int status) {
  if (status < kFirstStatus || status > kLastStatus) {
    return kStatusValues - 1;
  }
  return static_cast<std::size_t>(status - kFirstStatus);
}

// 1 ms to 10 s, in nanoseconds.
std::vector<std::uint64_t> latencyBounds() {
  constexpr std::uint64_t kMillisecond = 1'000'000;
  constexpr std::array<std::uint64_t, 13> kMilliseconds{1,   2,   5,    10,   25,   50,   100,
                                                        250, 500, 1000, 2500, 5000, 10000};
  std::vector<std::uint64_t> bounds;
  bounds.reserve(kMilliseconds.size());
  for (std::uint64_t milliseconds : kMilliseconds) {
    bounds.push_back(milliseconds * kMillisecond);
  }
  return bounds;
}

const metrics::Gauge kOpenConnections(metrics::Registry::shared(), "waygate_http_connections_open",
                                      "Client connections open.");

}  // namespace

RequestMetrics::RequestMetrics(metrics::Registry& registry)
    : requests_(registry, "waygate_http_requests_total",
                "HTTP requests answered, by route pattern and status.",
                {routeDimension(), statusDimension()}, /*sparse=*/true),
      latency_(registry, "waygate_http_request_duration_seconds",
               "Time from a request's head to the end of its answer, by route pattern.",
               latencyBounds(), 1e9, {routeDimension()}, /*sparse=*/true) {}

RouteLabel RequestMetrics::labelOf(std::string_view pattern) {
  // Held across the search and the naming, so that two threads registering patterns cannot take
  // the same slot.
  std::lock_guard lock(mutex_);
  const auto known = std::find(patterns_.begin(), patterns_.end(), pattern);
  if (known != patterns_.end()) {
    return static_cast<RouteLabel>(known - patterns_.begin());
  }
  // Checked after the search, so a pattern that already has a slot keeps it when the table is
  // full.
  if (patterns_.size() == kRoutePatternLimit) {
    return RouteLabel::other;
  }
  const std::size_t index = patterns_.size();
  patterns_.emplace_back(pattern);
  requests_.nameValue(0, index, std::string(pattern));
  latency_.nameValue(0, index, std::string(pattern));
  return static_cast<RouteLabel>(index);
}

void RequestMetrics::count(RouteLabel route, int status,
                           std::chrono::steady_clock::duration latency) const {
  const auto index = static_cast<std::size_t>(route);
  // The route picks a row of 501 cells and the status a cell in it: route 2 with status 404 is 2 *
  // 501 + 304 = 1306.
  requests_.add(index * kStatusValues + statusIndex(status));
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count();
  // Clamped at zero before the cast, since a negative count would become a huge unsigned value.
  latency_.observe(static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)), index);
}

void RequestMetrics::countRefusal(int status) const {
  requests_.add(static_cast<std::size_t>(RouteLabel::refused) * kStatusValues +
                statusIndex(status));
}

RequestMetrics& requestMetrics() {
  static RequestMetrics metrics(metrics::Registry::shared());
  return metrics;
}

const metrics::Gauge& openConnections() {
  return kOpenConnections;
}

}  // namespace waygate::http
