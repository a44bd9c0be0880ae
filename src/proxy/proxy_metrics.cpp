/*
 * Keeps two process-wide byte counters, bound to the shared metrics registry while static objects
 * are initialised, and adds every reported size to the matching one. The functions themselves hold
 * no state.
 */
#include "proxy/proxy_metrics.hpp"

#include "base/metric_counter.hpp"

namespace waygate::proxy {

namespace {

const metrics::Counter kReceived(metrics::Registry::shared(), "waygate_proxy_received_bytes_total",
                                 "Body bytes the web proxy read from upstream answers.");

const metrics::Counter kSent(metrics::Registry::shared(), "waygate_proxy_sent_bytes_total",
                             "Body bytes of upstream answers the web proxy sent to clients.");

}  // namespace

void countReceivedBytes(std::size_t bytes) {
  kReceived.add(0, bytes);
}

void countSentBytes(std::size_t bytes) {
  kSent.add(0, bytes);
}

}  // namespace waygate::proxy
