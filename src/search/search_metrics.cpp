/*
 * Keeps two process-wide counters whose cells are chosen by a flat index computed from the enums,
 * so the order of the label values here must follow the order of the enumerators.
 */
#include "search/search_metrics.hpp"

#include "base/metric_counter.hpp"

namespace waygate::search {

namespace {

const metrics::Counter kChannels(
    metrics::Registry::shared(), "waygate_search_channels_total",
    "Channels searched, by outcome: found (at least one link), empty (no message or no link), "
    "not_found, rate_limited, error.",
    {{"outcome", {"found", "empty", "not_found", "rate_limited", "error"}}});

const metrics::Counter kPageCache(metrics::Registry::shared(),
                                  "waygate_search_page_cache_lookups_total",
                                  "Channel page cache lookups, by cache (memory or redis) and "
                                  "result (hit or miss).",
                                  {{"cache", {"memory", "redis"}}, {"result", {"hit", "miss"}}});

}  // namespace

void countChannelOutcome(ChannelOutcome outcome, std::size_t times) {
  // Outcomes start at 1 but cells at 0: found goes to cell 0, error to cell 4.
  kChannels.add(static_cast<std::size_t>(outcome) - 1, times);
}

void countPageCacheLookup(PageCacheKind cache, bool hit) {
  // Two cells per cache, hit first: memory hit 0, memory miss 1, redis hit 2, redis miss 3.
  kPageCache.add(static_cast<std::size_t>(cache) * 2 + (hit ? 0 : 1));
}

}  // namespace waygate::search
