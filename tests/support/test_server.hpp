// The real HTTP server, in-process on 127.0.0.1 and an ephemeral port, with its access log and
// error reports captured.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "http/router.hpp"
#include "http/server.hpp"
#include "http/worker_pool.hpp"

namespace waygate::testing {

class TestServer {
 public:
  explicit TestServer(http::Router router, unsigned workers = 2);
  // With these limits (the logs are the server's own).
  TestServer(http::Router router, http::ServerOptions options, unsigned workers = 2);
  ~TestServer();

  unsigned short port() const { return port_; }
  http::Server& server() { return *server_; }
  // Waits (bounded) until every loop has stopped, as they do at the end of Server::stop.
  bool waitUntilStopped(std::chrono::milliseconds limit) const;
  std::string url(std::string_view path) const;

  std::vector<std::string> accessLog() const;
  std::vector<std::string> errorLog() const;
  // Waits (bounded) until the access log holds `count` lines; the line is written after the
  // response, so a client may see the answer first.
  std::vector<std::string> waitForAccessLog(std::size_t count) const;

 private:
  http::Router router_;
  http::WorkerPool pool_;
  mutable std::mutex mutex_;
  std::vector<std::string> accessLog_;
  std::vector<std::string> errorLog_;
  std::unique_ptr<http::Server> server_;
  unsigned short port_ = 0;
};

}  // namespace waygate::testing
