#include "search/channel_pages.hpp"

#include "search/channel_fetch.hpp"
#include "search/channel_page_url.hpp"
#include "search/search_metrics.hpp"
#include "shell/logger.hpp"
#include "shell/search_cache_variables.hpp"

namespace waygate::search {

namespace asio = boost::asio;

ChannelPages::ChannelPages(Fetch fetch, Caches caches)
    : fetch_(std::move(fetch)), caches_(std::move(caches)) {}

asio::awaitable<Result<ChannelPages::Page>> ChannelPages::get(const std::string& channel,
                                                              const std::string& keyword) {
  // The page's path and query name it: the channel and keyword exactly as given, encoded.
  const std::string key = channelPageUrl("", channel, keyword);
  if (caches_.memory) {
    Page page = caches_.memory->find(key);
    countPageCacheLookup(PageCacheKind::memory, page != nullptr);
    if (page) {
      co_return page;
    }
  }
  co_return co_await inFlight_.share(key, fetchAndKeep(key, channel, keyword));
}

asio::awaitable<InFlightFetches::Outcome> ChannelPages::fetchAndKeep(const std::string& key,
                                                                     const std::string& channel,
                                                                     const std::string& keyword) {
  if (caches_.memory) {
    // A fetch that ended between the lookup and this one's start left its page here.
    if (Page page = caches_.memory->find(key)) {
      co_return page;
    }
  }
  if (caches_.redis) {
    Page page = co_await caches_.redis->find(key);
    countPageCacheLookup(PageCacheKind::redis, page != nullptr);
    if (page) {
      co_return page;
    }
  }
  Result<ChannelPage> fetched = co_await fetch_(channel, keyword);
  if (!fetched) {
    co_return Error{fetched.error(), fetched.errorCode()};
  }
  auto page = std::make_shared<const ChannelPage>(std::move(*fetched));
  if (caches_.memory) {
    caches_.memory->store(key, page);
  }
  if (caches_.redis) {
    co_await caches_.redis->store(key, *page);
  }
  co_return page;
}

Result<std::shared_ptr<ChannelPages>> openChannelPages(
    std::shared_ptr<const client::HttpClient> client, const Config& config) {
  ChannelPages::Fetch fetch = [client = std::move(client), base = config.previewBaseUrl](
                                  std::string channel, std::string keyword) {
    return fetchChannelPage(*client, base, std::move(channel), std::move(keyword));
  };
  ChannelPages::Caches caches;
  const auto ttl = config.searchCacheTtl;
  const double seconds = std::chrono::duration<double>(ttl).count();
  if (ttl.count() == 0) {
    if (!config.redisUrl.empty()) {
      logLine("搜索缓存关闭（{} 为 0），不使用 Redis", kSearchCacheTtlVariable);
    }
  } else if (config.redisUrl.empty()) {
    caches.memory = std::make_unique<PageMemoryCache>(ttl);
    logLine("搜索缓存: 内存，每页保留 {:g} 秒，上限 {} MiB", seconds,
            PageMemoryCache::kDefaultCapacity >> 20);
  } else {
    auto endpoint = redis::RedisEndpoint::parse(config.redisUrl);
    if (!endpoint) {
      return Error{fmt::format("invalid {}: {}", kRedisUrlVariable, endpoint.error())};
    }
    logLine("搜索缓存: {}，每页保留 {:g} 秒", endpoint->redacted(), seconds);
    redis::RedisOptions options;
    options.lookup.server = config.redisDnsServer;
    caches.redis = std::make_unique<RedisPageCache>(*std::move(endpoint), ttl, options);
  }
  return std::make_shared<ChannelPages>(std::move(fetch), std::move(caches));
}

}  // namespace waygate::search
