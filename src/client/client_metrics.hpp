// The outbound client's metrics: failed upstream requests by kind, pooled connections, and the
// DNS cache's hits and misses.
#pragma once

#include <cstddef>

#include "base/metric_gauge.hpp"

namespace waygate::client {

// Where an upstream request failed.
enum class UpstreamFailure : std::size_t {
  dns,      // the name lookup of the target
  connect,  // the TCP connect to the target
  tls,      // the TLS handshake with the target
  timeout,  // the request's deadline struck, whatever it was waiting on
  proxy,    // reaching the upstream proxy, its TLS, or its CONNECT or SOCKS5 handshake
  other,    // the request itself, the answer (malformed, cut short, reset), too many redirects
  refused,  // the egress policy refused the target's address: nothing was sent
};

// waygate_upstream_failures_total{kind}.
void countUpstreamFailure(UpstreamFailure kind);

// waygate_upstream_connections_idle: pooled connections waiting for a request.
const metrics::Gauge& idleUpstreamConnections();
// waygate_upstream_connections_open: pooled connections dialing, in use or idle.
const metrics::Gauge& openUpstreamConnections();

// waygate_dns_cache_lookups_total{result="hit"|"miss"}.
void countDnsCacheLookup(bool hit);

}  // namespace waygate::client
