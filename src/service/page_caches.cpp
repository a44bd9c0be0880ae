#include "service/page_caches.hpp"

#include <csignal>

#include "base/logger.hpp"
#include "service/search_cache_variables.hpp"

namespace waygate::service {

search::ChannelPages::Caches openPageCaches(const Config& config) {
  search::ChannelPages::Caches caches;
  const auto ttl = config.searchCacheTtl;
  const double seconds = std::chrono::duration<double>(ttl).count();
  if (ttl.count() == 0) {
    if (config.redis) {
      logLine("搜索缓存关闭（{} 为 0），不使用 Redis", kSearchCacheTtlVariable);
    }
  } else if (!config.redis) {
    caches.memory = std::make_unique<search::PageMemoryCache>(ttl);
    logLine("搜索缓存: 内存，每页保留 {:g} 秒，上限 {} MiB", seconds,
            search::PageMemoryCache::kDefaultCapacity >> 20);
  } else {
    logLine("搜索缓存: {}，每页保留 {:g} 秒", config.redis->redacted(), seconds);
    // hiredis writes to its socket with write(2): a server that went away must give EPIPE, not
    // end the process.
    std::signal(SIGPIPE, SIG_IGN);
    redis::RedisOptions options;
    options.lookup.server = config.redisDnsServer;
    caches.redis = std::make_unique<search::RedisPageCache>(*config.redis, ttl, options);
  }
  return caches;
}

}  // namespace waygate::service
