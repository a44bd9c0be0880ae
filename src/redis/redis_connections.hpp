// The Redis connections of one worker loop: one per user (a cache shared between processes, say),
// opened on first use and closed with the loop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "redis/redis_connection.hpp"

namespace waygate::redis {

class RedisConnections : public boost::asio::io_context::service {
 public:
  static boost::asio::io_context::id id;

  explicit RedisConnections(boost::asio::io_context& loop);
  ~RedisConnections() override;

  // A number that names one user of connections for as long as the process runs.
  static std::uint64_t newUser();

  // The connection of `user` on this loop, made with these settings the first time.
  RedisConnection& of(std::uint64_t user, const RedisEndpoint& endpoint,
                      const RedisOptions& options, const RedisConnection::FailureSink& onFailure);

 private:
  void shutdown() override;

  std::unordered_map<std::uint64_t, std::unique_ptr<RedisConnection>> connections_;
};

}  // namespace waygate::redis
