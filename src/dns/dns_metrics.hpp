// The name lookups' metrics.
#pragma once

namespace waygate::dns {

// waygate_dns_cache_lookups_total{result="hit"|"miss"}.
void countDnsCacheLookup(bool hit);

}  // namespace waygate::dns
