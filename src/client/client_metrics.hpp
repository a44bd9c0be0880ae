// The outbound client's metrics: failed upstream requests by kind, pooled connections, and the
// DNS cache's hits and misses.
#pragma once

#include <cstddef>

#include "base/metric_gauge.hpp"
#include "client/upstream_failure.hpp"

namespace waygate::client {

// waygate_upstream_failures_total{kind}.
void countUpstreamFailure(UpstreamFailure kind);

// waygate_upstream_connections_idle: pooled connections waiting for a request.
const metrics::Gauge& idleUpstreamConnections();
// waygate_upstream_connections_open: pooled connections dialing, in use or idle.
const metrics::Gauge& openUpstreamConnections();

// waygate_dns_cache_lookups_total{result="hit"|"miss"}.
void countDnsCacheLookup(bool hit);

}  // namespace waygate::client
