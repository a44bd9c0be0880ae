// Channel pages kept in Redis, shared by every process that uses the same server: each page is
// stored for the cache's time to live under "waygate:page:1:" + its key, in the format of
// channel_page_codec. Each worker loop talks to the server over a connection of its own
// (client::RedisConnections). A read that fails, runs out of its budget or finds a value it
// cannot decode is a miss, and a write is sent without waiting; failures are logged at most once
// a minute.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "redis/redis_connection.hpp"
#include "redis/redis_endpoint.hpp"
#include "search/cache_failure_log.hpp"
#include "search/channel_page.hpp"

namespace waygate::search {

class RedisPageCache {
 public:
  RedisPageCache(redis::RedisEndpoint endpoint, std::chrono::milliseconds ttl,
                 redis::RedisOptions options = {});

  // Both run on a worker loop, over that loop's connection.
  boost::asio::awaitable<std::shared_ptr<const ChannelPage>> find(const std::string& key);
  boost::asio::awaitable<void> store(const std::string& key, const ChannelPage& page);

  const redis::RedisEndpoint& endpoint() const { return endpoint_; }

 private:
  boost::asio::awaitable<redis::RedisConnection*> connection();

  redis::RedisEndpoint endpoint_;
  std::chrono::milliseconds ttl_;
  redis::RedisOptions options_;
  std::uint64_t user_;
  std::shared_ptr<CacheFailureLog> failures_;
};

}  // namespace waygate::search
