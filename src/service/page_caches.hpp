// Where the channel pages are kept, as the configuration says: nowhere (no time to live), in this
// process's memory, or in the Redis server.
#pragma once

#include "search/channel_pages.hpp"
#include "service/config.hpp"

namespace waygate::service {

// The caches of `config` (searchCacheTtl, redis, redisDnsServer). Logs which one is used.
search::ChannelPages::Caches openPageCaches(const Config& config);

}  // namespace waygate::service
