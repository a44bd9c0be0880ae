/*
 * Runs one server on a worker pool of its own: the constructor hooks up the logs, listens, and
 * only then starts the server and the pool. The log callbacks append under the same mutex that the
 * getters take, and the getters return copies, so a test can read while requests are being served.
 * The waiting methods poll, since nothing signals them.
 */
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace waygate::testing {

TestServer::TestServer(http::Router router, unsigned workers)
    : TestServer(std::move(router), http::ServerOptions(), workers) {}

TestServer::TestServer(http::Router router, http::ServerOptions options, unsigned workers)
    : router_(std::move(router)), pool_(workers) {
  options.accessLog = [this](std::string_view line) {
    std::lock_guard lock(mutex_);
    accessLog_.emplace_back(line);
  };
  options.errorLog = [this](std::string_view text) {
    std::lock_guard lock(mutex_);
    errorLog_.emplace_back(text);
  };
  server_ = std::make_unique<http::Server>(pool_, router_, std::move(options));
  Status listening = server_->listen("127.0.0.1:0");
  if (!listening) {
    ADD_FAILURE() << listening.error();
  }
  // Port 0 lets the system choose, so the number is known only after listening.
  port_ = server_->port();
  server_->start();
  pool_.start();
}

TestServer::~TestServer() {
  pool_.stop();
}

bool TestServer::waitUntilStopped(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pool_.stopped()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string TestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> TestServer::accessLog() const {
  std::lock_guard lock(mutex_);
  return accessLog_;
}

std::vector<std::string> TestServer::errorLog() const {
  std::lock_guard lock(mutex_);
  return errorLog_;
}

std::vector<std::string> TestServer::waitForAccessLog(std::size_t count) const {
  // 500 rounds of 10 ms bound the wait to about 5 seconds; after that the lines so far are
  // returned for the caller to check.
  for (int i = 0; i < 500; ++i) {
    auto lines = accessLog();
    if (lines.size() >= count) {
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return accessLog();
}

}  // namespace waygate::testing
