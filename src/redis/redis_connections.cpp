#include "redis/redis_connections.hpp"

#include <atomic>

namespace waygate::redis {

boost::asio::io_context::id RedisConnections::id;

RedisConnections::RedisConnections(boost::asio::io_context& loop)
    : boost::asio::io_context::service(loop) {}

RedisConnections::~RedisConnections() = default;

std::uint64_t RedisConnections::newUser() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

RedisConnection& RedisConnections::of(std::uint64_t user, const RedisEndpoint& endpoint,
                                      const RedisOptions& options,
                                      const RedisConnection::FailureSink& onFailure) {
  auto& connection = connections_[user];
  if (!connection) {
    connection = std::make_unique<RedisConnection>(get_io_context(), endpoint, options, onFailure);
  }
  return *connection;
}

// Closed while every service of the loop still exists; coroutines still waiting on a connection
// are destroyed later, and find their answers settled by then.
void RedisConnections::shutdown() {
  connections_.clear();
}

}  // namespace waygate::redis
