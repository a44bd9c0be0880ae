// The listening socket: accepts connections on the first worker loop and hands each one to a loop
// (ServerOptions::loopFill). At the connection limit it stops accepting (new connections wait in
// the listen backlog) until a connection closes. Each loop keeps the time limits of its
// connections.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "http/connection_slots.hpp"
#include "http/loop_connections.hpp"
#include "http/router.hpp"
#include "http/server_options.hpp"
#include "http/worker_pool.hpp"

namespace waygate::http {

class Server {
 public:
  // The pool's loops must have stopped before the server is destroyed.
  Server(WorkerPool& pool, const Router& router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds "host:port"; an empty host means every local address (IPv6 and IPv4). Errors read like
  // "listen tcp :9999: bind: address already in use".
  Status listen(std::string_view address);
  unsigned short port() const;

  // Starts accepting; connections are served by the pool's loops.
  void start();
  // Stops serving; may be called from any thread, more than once. Accepting ends at once (new
  // connections are refused), connections that wait for a request close, and the answers in
  // progress finish, their connections closing after them. Once none is left, or after
  // drainTimeout, every loop of the pool stops.
  void stop();

  std::size_t connectionLimit() const { return slots_.limit(); }

 private:
  boost::asio::awaitable<void> acceptLoop();
  // The loop the next connection goes to.
  std::size_t loopForNext();
  void beginStop();
  boost::asio::awaitable<void> drain();

  WorkerPool& pool_;
  const Router& router_;
  ServerOptions options_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::vector<std::unique_ptr<LoopConnections>> loops_;  // one per loop of the pool
  ConnectionSlots slots_;
  std::vector<ConnectionSlots> loopSlots_;  // the connections of each loop, filled to loopFill
  std::size_t nextLoop_ = 0;
  bool stopping_ = false;
};

}  // namespace waygate::http
