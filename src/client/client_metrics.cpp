/*
 * Registers the outbound client's counter and gauges once per process and gives the rest of the
 * client narrow access to them. The gauges are shared by all pools, which is why a pool adds and
 * subtracts its own share instead of setting a value.
 */
#include "client/client_metrics.hpp"

#include "base/metric_counter.hpp"

namespace waygate::client {

namespace {

const metrics::Counter kFailures(
    metrics::Registry::shared(), "waygate_upstream_failures_total",
    "Outbound requests that failed, by where they failed: dns, connect, tls, timeout, proxy, "
    "other, refused.",
    {{"kind", {"dns", "connect", "tls", "timeout", "proxy", "other", "refused"}}});

const metrics::Gauge kIdle(metrics::Registry::shared(), "waygate_upstream_connections_idle",
                           "Pooled upstream connections idle, waiting for a request.");

const metrics::Gauge kOpen(metrics::Registry::shared(), "waygate_upstream_connections_open",
                           "Upstream connections of the pools: dialing, in use or idle.");

}  // namespace

void countUpstreamFailure(UpstreamFailure kind) {
  // A kind of value 1 lands on index 0, "dns"; the labels must keep the enum's order, and 0 is no
  // valid kind.
  kFailures.add(static_cast<std::size_t>(kind) - 1);  // the label list starts at dns
}

const metrics::Gauge& idleUpstreamConnections() {
  return kIdle;
}

const metrics::Gauge& openUpstreamConnections() {
  return kOpen;
}

}  // namespace waygate::client
