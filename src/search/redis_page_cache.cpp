/*
 * Reads and writes channel pages in Redis through the connection that belongs to the calling
 * coroutine's event loop. Lookups and writes both ask for that connection first and build the
 * Redis key the same way, so a page is looked up under the key it was stored with. A failed read
 * comes back as a null page, just like an absent one, and its cause goes to a failure log shared
 * with the connections' callbacks.
 */
#include "search/redis_page_cache.hpp"

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include "dns/event_loop.hpp"
#include "redis/redis_connections.hpp"
#include "search/channel_page_codec.hpp"

namespace waygate::search {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kKeyPrefix = "waygate:page:1:";

std::string redisKey(const std::string& key) {
  std::string out(kKeyPrefix);
  out += key;
  return out;
}

}  // namespace

RedisPageCache::RedisPageCache(redis::RedisEndpoint endpoint, std::chrono::milliseconds ttl,
                               redis::RedisOptions options)
    : endpoint_(std::move(endpoint)),
      ttl_(ttl),
      options_(std::move(options)),
      user_(redis::RedisConnections::newUser()),
      failures_(std::make_shared<CacheFailureLog>()) {}

// The connection of the loop this coroutine runs on; none off a worker loop.
asio::awaitable<redis::RedisConnection*> RedisPageCache::connection() {
  asio::io_context* loop = dns::eventLoopOf(co_await asio::this_coro::executor);
  if (loop == nullptr) {
    co_return nullptr;
  }
  // The callback holds its own shared_ptr to the log, so it can still report after this cache is
  // destroyed.
  co_return &asio::use_service<redis::RedisConnections>(*loop).of(
      user_, endpoint_, options_,
      [failures = failures_](std::string_view failure) { failures->report(failure); });
}

asio::awaitable<std::shared_ptr<const ChannelPage>> RedisPageCache::find(const std::string& key) {
  redis::RedisConnection* redis = co_await connection();
  if (redis == nullptr) {
    co_return nullptr;
  }
  const std::string stored = redisKey(key);
  auto value = co_await redis->get(stored);
  if (!value) {
    failures_->report(fmt::format("{}: GET: {}", endpoint_.redacted(), value.error()));
    co_return nullptr;
  }
  // The outer check caught a failed GET; here the GET worked but brought no value, an ordinary
  // miss that is not logged.
  if (!*value) {
    co_return nullptr;
  }
  std::optional<ChannelPage> page = decodeChannelPage(**value);
  if (!page) {
    failures_->report(
        fmt::format("{}: {} holds no channel page of this version", endpoint_.redacted(), stored));
    co_return nullptr;
  }
  co_return std::make_shared<const ChannelPage>(*std::move(page));
}

asio::awaitable<void> RedisPageCache::store(const std::string& key, const ChannelPage& page) {
  // Off a worker loop there is no connection, and the page is dropped without being encoded or
  // logged.
  if (redis::RedisConnection* redis = co_await connection()) {
    redis->set(redisKey(key), encodeChannelPage(page), ttl_);
  }
}

}  // namespace waygate::search
