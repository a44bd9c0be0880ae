// What one client keeps on one worker loop: its connection pool, its TLS sessions, the routes of
// its recent hops, the timers of its requests' deadlines and of its idle connections, and the
// shelf of read-buffer blocks its connections share. Only that loop's thread touches it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "base/buffer_shelf.hpp"
#include "base/timeout_queue.hpp"
#include "client/client_settings.hpp"
#include "client/connection_pool.hpp"
#include "client/route_memo.hpp"
#include "client/tls_sessions.hpp"

namespace waygate::client {

class ClientLoop {
 public:
  ClientLoop(boost::asio::io_context& io, std::shared_ptr<const ClientSettings> settings);
  ~ClientLoop();
  ClientLoop(const ClientLoop&) = delete;
  ClientLoop& operator=(const ClientLoop&) = delete;

  // The share of `settings`' client on `io`, made on first use.
  static std::shared_ptr<ClientLoop> of(boost::asio::io_context& io,
                                        const std::shared_ptr<const ClientSettings>& settings);

  boost::asio::io_context& io() { return io_; }
  const ClientSettings& settings() const { return *settings_; }
  TimeoutQueue& deadlines() { return deadlines_; }
  ConnectionPool& pool() { return pool_; }
  TlsSessions& tls() { return tls_; }
  RouteMemo& routes() { return routes_; }
  // Where the read buffers of this loop's connections take their blocks and give them back; each
  // connection shares it, so it lasts as long as the last of them.
  const std::shared_ptr<BufferShelf>& readBlocks() const { return readBlocks_; }

  // The loop is shutting down: idle connections close, and so does every connection released
  // later.
  void close() { pool_.close(); }

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<const ClientSettings> settings_;
  TimeoutQueue deadlines_;
  TimeoutQueue idle_;
  TlsSessions tls_;
  std::shared_ptr<BufferShelf> readBlocks_;
  ConnectionPool pool_;
  RouteMemo routes_;
};

}  // namespace waygate::client
