// The HTTP layer's metrics: requests by route and status, their latency, and the client
// connections open.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "base/metric_gauge.hpp"

namespace waygate::http {

// What a request is counted under: the route it matched, by pattern, or the router's own answer.
enum class RouteLabel : std::size_t {
  health,        // "/md5/"
  search,        // "/"
  proxyEntry,    // "/api/proxy"
  proxyForward,  // "/api/proxy/*proxyPath"
  redirect,      // the trailing-slash redirect
  notFound,      // "not_found"
  refused,       // a request head refused before routing (400, 408, 431)
  other,         // a route the service does not have (tests register their own)
};

// The label of a route registered with this pattern.
RouteLabel routeLabelOf(std::string_view pattern);

// One answered request: waygate_http_requests_total and waygate_http_request_duration_seconds.
void countRequest(RouteLabel route, int status, std::chrono::steady_clock::duration latency);
// A request head refused with `status`: waygate_http_requests_total under "refused" (there is no
// latency of a request never read whole).
void countRefusal(int status);

// waygate_http_connections_open: client connections open now.
const metrics::Gauge& openConnections();

}  // namespace waygate::http
