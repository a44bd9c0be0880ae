/*
 * Reads the page cache's time to live and its Redis endpoint, in that order, into the
 * configuration. A bad time to live returns before the URL is looked at.
 */
#include "service/search_cache_variables.hpp"

#include <fmt/format.h>

#include "base/quoted_string.hpp"
#include "service/duration.hpp"

namespace waygate::service {

Status readSearchCacheVariables(const char* ttl, const char* redisUrl, Config& config) {
  const std::string_view text = ttl == nullptr ? std::string_view() : std::string_view(ttl);
  if (!text.empty()) {
    auto duration = parseDuration(text);
    // Without this check "500us" would be cut to 0 ms below and quietly turn the cache off. Longer
    // values lose their fraction: "1500us" becomes 1 ms.
    if (duration && (duration->count() < 0 ||
                     (duration->count() > 0 && *duration < std::chrono::milliseconds(1)))) {
      // Stored as the parse error, so both kinds of failure share the message below.
      duration = Error{"it must be 0 or at least 1ms"};
    }
    if (!duration) {
      return Error{
          fmt::format("invalid {} value {}: {} (a duration such as \"90s\", \"5m\" or "
                      "\"1h30m\"; 0 turns the cache off)",
                      kSearchCacheTtlVariable, quoteString(text), duration.error())};
    }
    config.searchCacheTtl = std::chrono::duration_cast<std::chrono::milliseconds>(*duration);
  }
  if (redisUrl == nullptr || *redisUrl == '\0') {
    config.redis.reset();
    return success();
  }
  auto endpoint = redis::RedisEndpoint::parse(redisUrl);
  if (!endpoint) {
    return Error{fmt::format("invalid {}: {}", kRedisUrlVariable, endpoint.error())};
  }
  config.redis = *std::move(endpoint);
  return success();
}

}  // namespace waygate::service
