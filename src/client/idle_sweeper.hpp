// Closes pooled connections once they have been idle past the idle time-out. libcurl looks at its
// pool only when a transfer starts (closing connections that are too old or that the server has
// closed), so a quiet loop would keep such sockets open indefinitely. The sweeper starts a
// transfer that never opens a socket, some time after the last transfer ended, to make it look.
// Its timer counts as work of the loop until then.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "client/curl_easy.hpp"
#include "client/curl_multi.hpp"

namespace waygate::client {

class IdleSweeper : public CurlMulti::Observer {
 public:
  IdleSweeper(CurlMulti& multi, boost::asio::io_context& loop);

  void setIdleTimeout(std::chrono::seconds timeout) { idleTimeout_ = timeout; }
  // A transfer has ended: its connection may now wait in the pool.
  void transferEnded();
  bool owns(CURL* easy) const { return easy == easy_.get(); }
  void stop() { timer_.cancel(); }

 private:
  void onTransferDone(CURLcode result) noexcept override;
  void armFor(std::chrono::steady_clock::time_point when);
  void sweep();

  CurlMulti& multi_;
  CurlEasy easy_;
  boost::asio::steady_timer timer_;
  std::chrono::seconds idleTimeout_{30};
  std::chrono::steady_clock::time_point lastEnd_;
  bool armed_ = false;
  bool sweeping_ = false;
};

}  // namespace waygate::client
