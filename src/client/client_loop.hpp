// What one client keeps on one worker loop: its connection pool, its TLS sessions, the routes of
// its recent hops, and the timers of its requests' deadlines and of its idle connections. Only that
// loop's thread touches it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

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

  // The loop is shutting down: idle connections close, and so does every connection released
  // later.
  void close() { pool_.close(); }

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<const ClientSettings> settings_;
  TimeoutQueue deadlines_;
  TimeoutQueue idle_;
  TlsSessions tls_;
  ConnectionPool pool_;
  RouteMemo routes_;
};

}  // namespace waygate::client
