// The search's metrics: what each searched channel came to, and the page cache's hits and misses.
#pragma once

#include <cstddef>

namespace waygate::search {

// What one channel of a search came to.
enum class ChannelOutcome : std::size_t {
  found = 1,    // a result with at least one link
  empty,        // no message, or no link in the messages
  notFound,     // the page says the channel does not exist or is private
  rateLimited,  // Too Many Requests: the status 429 or a page that says it
  error,        // any other failure
};

// waygate_search_channels_total{outcome}.
void countChannelOutcome(ChannelOutcome outcome, std::size_t times = 1);

enum class PageCacheKind : std::size_t { memory, redis };

// waygate_search_page_cache_lookups_total{cache, result}.
void countPageCacheLookup(PageCacheKind cache, bool hit);

}  // namespace waygate::search
