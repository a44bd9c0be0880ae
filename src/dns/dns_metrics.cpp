/*
 * Counts cache lookups in one counter, split by result into hit and miss.
 */
#include "dns/dns_metrics.hpp"

#include "base/metric_counter.hpp"

namespace waygate::dns {

namespace {

const metrics::Counter kDnsCache(metrics::Registry::shared(), "waygate_dns_cache_lookups_total",
                                 "Host name lookups answered from the DNS cache (hit) or sent to "
                                 "the DNS server (miss).",
                                 {{"result", {"hit", "miss"}}});

}  // namespace

void countDnsCacheLookup(bool hit) {
  // The index follows the order of the label values above: 0 is hit, 1 is miss.
  kDnsCache.add(hit ? 0 : 1);
}

}  // namespace waygate::dns
