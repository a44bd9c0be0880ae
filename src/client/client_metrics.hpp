// The outbound client's metrics: failed upstream requests by kind, and pooled connections.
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

}  // namespace waygate::client
