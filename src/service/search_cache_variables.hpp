// The environment variables of the channel page cache:
//   WAYGATE_SEARCH_CACHE_TTL  how long a fetched page is kept, as a duration ("90s", "5m",
//                             "1h30m"); unset, empty or "0": no cache
//   WAYGATE_REDIS_URL         redis://[user:password@]host[:port][/db]: keep the pages in that
//                             Redis server, shared by every replica, instead of in memory
#pragma once

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

inline constexpr const char* kSearchCacheTtlVariable = "WAYGATE_SEARCH_CACHE_TTL";
inline constexpr const char* kRedisUrlVariable = "WAYGATE_REDIS_URL";

// Reads the variables' values (null when unset) into `config`. A time to live that is not a
// duration, is negative, or is shorter than a millisecond but not zero, is an error naming the
// variable and the value; so is a URL that does not parse (without repeating it: it may hold a
// password). The URL is read even when the time to live turns the cache off.
Status readSearchCacheVariables(const char* ttl, const char* redisUrl, Config& config);

}  // namespace waygate::service
