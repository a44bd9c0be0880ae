// The operators' listener: its own socket, apart from the service's port, answering GET (or HEAD)
// /metrics with the text a scrape renders, another method there with 405 and any other path with
// 404. It passes through neither the
// router, nor the access log, nor the server's connection limit: it has a small limit of its own,
// past which new connections are closed at once (a scraper needs one or two). A request must
// arrive, and an answer be taken, within the read and write time limits, else the connection
// closes. It accepts as the server does, waiting a little after a failure such as running out of
// descriptors (see accept_loop.hpp). Runs on one worker loop.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/timeout_queue.hpp"
#include "http/connection_slots.hpp"

namespace waygate::http {

class MetricsListener {
 public:
  // `render` makes the text of one scrape, on `io`'s loop. That loop must have stopped before
  // the listener is destroyed.
  static constexpr std::size_t kConnectionLimit = 16;

  MetricsListener(boost::asio::io_context& io, std::function<std::string()> render,
                  std::chrono::milliseconds timeLimit = std::chrono::seconds(30),
                  std::size_t connectionLimit = kConnectionLimit);
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

  // Binds "host:port" as Server::listen does.
  Status listen(std::string_view address);
  unsigned short port() const;

  void start();
  // Accepting ends, and each connection closes after the answer in progress; from any thread.
  void stop();

 private:
  boost::asio::awaitable<void> acceptLoop();
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket,
                                     ConnectionSlots::Slot slot);

  boost::asio::io_context& io_;
  std::function<std::string()> render_;
  TimeoutQueue limits_;
  ConnectionSlots slots_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  bool stopping_ = false;
};

// The Content-Type of the Prometheus text format.
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace waygate::http
