// The listening socket: accepts connections on the first worker loop and hands each one to the
// next loop in turn. The server sets no time-outs: slow clients and long answers are never cut.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "http/router.hpp"
#include "http/server_options.hpp"
#include "http/worker_pool.hpp"

namespace waygate::http {

class Server {
 public:
  Server(WorkerPool& pool, const Router& router, ServerOptions options);

  // Binds "host:port"; an empty host means every local address (IPv6 and IPv4). Errors read like
  // "listen tcp :9999: bind: address already in use".
  Status listen(std::string_view address);
  unsigned short port() const;

  // Starts accepting; connections are served by the pool's loops.
  void start();

 private:
  boost::asio::awaitable<void> acceptLoop();

  WorkerPool& pool_;
  const Router& router_;
  ServerOptions options_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
};

// Listens on `address`, prints the listening line in debug mode and serves until the process
// ends. Returns only when listening fails, after printing the error in debug mode.
Status runServer(const Router& router, std::string_view address, unsigned workers);

}  // namespace waygate::http
