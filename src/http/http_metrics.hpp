// The HTTP layer's metrics: requests by route and status, their latency, and the client
// connections open.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/metric_counter.hpp"
#include "base/metric_gauge.hpp"
#include "base/metric_histogram.hpp"
#include "base/metrics_registry.hpp"

namespace waygate::http {

// Route patterns that get a label value of their own; requests of a route registered past them
// are counted as "other".
inline constexpr std::size_t kRoutePatternLimit = 24;

// What a request is counted under: the pattern of the route it matched (values below
// kRoutePatternLimit, handed out by RequestMetrics::labelOf), or the router's own answer.
enum class RouteLabel : std::size_t {
  redirect = kRoutePatternLimit,  // the trailing-slash redirect
  notFound,                       // "not_found"
  refused,                        // a request head refused before routing (400, 408, 431)
  other,                          // a route registered past kRoutePatternLimit
};

// waygate_http_requests_total and waygate_http_request_duration_seconds in one registry. The
// route label's values are the patterns of the routes registered, each named in the text from
// its registration on, in the order they came, then the router's own answers.
class RequestMetrics {
 public:
  explicit RequestMetrics(metrics::Registry& registry);
  RequestMetrics(const RequestMetrics&) = delete;
  RequestMetrics& operator=(const RequestMetrics&) = delete;

  // The label of the routes registered with `pattern`; from any thread.
  RouteLabel labelOf(std::string_view pattern);

  // One answered request.
  void count(RouteLabel route, int status, std::chrono::steady_clock::duration latency) const;
  // A request head refused with `status`: counted under "refused" (there is no latency of a
  // request never read whole).
  void countRefusal(int status) const;

 private:
  std::mutex mutex_;
  std::vector<std::string> patterns_;  // label values handed out, in order
  metrics::Counter requests_;
  metrics::Histogram latency_;
};

// The process's request metrics, in metrics::Registry::shared().
RequestMetrics& requestMetrics();

// waygate_http_connections_open: client connections open now.
const metrics::Gauge& openConnections();

}  // namespace waygate::http
