// One libcurl multi handle per worker loop, driven by that loop: curl's sockets are watched with
// FdWatchers, its timer is one steady_timer, and finished transfers are reported to their
// observers. Every curl call happens on the loop's thread and never from inside a curl callback;
// a zero time-out is posted, not run inline.
//
// curl moves its timer several times per transfer. Each move of an Asio timer that becomes the
// loop's earliest costs a system call (timerfd), so the timer is only ever moved earlier: when it
// fires before the time curl asked for last, it is set again for that time.
#pragma once

#include <curl/curl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cassert>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/result.hpp"
#include "client/easy_handle_pool.hpp"
#include "client/fd_watcher.hpp"

namespace waygate::client {

class IdleSweeper;

class CurlMulti : public boost::asio::io_context::service {
 public:
  // Hears that its transfer has ended; by then the handle is out of the multi already.
  class Observer {
   public:
    virtual void onTransferDone(CURLcode result) noexcept = 0;

   protected:
    virtual ~Observer() = default;
  };

  static boost::asio::io_context::id id;

  explicit CurlMulti(boost::asio::io_context& loop);
  ~CurlMulti() override;

  boost::asio::io_context& loop() { return loop_; }
  // Spare easy handles for this loop's transfers.
  EasyHandlePool& handles() { return handles_; }

  // Connections per host (dialing, in use or idle), idle connections kept in the pool, and how
  // long one may stay idle.
  void setLimits(long perHost, long idle, std::chrono::seconds idleTimeout);
  // Starts the transfer. The observer must stay alive until it is told or remove() is called.
  Status add(CURL* easy, Observer* observer);
  // Stops a transfer that has not ended; harmless for one that has.
  void remove(CURL* easy);
  // Sets the pause state (CURLPAUSE_RECV / CURLPAUSE_SEND bits that stay paused).
  void pause(CURL* easy, int bits);

 private:
  void shutdown() override;
  bool onLoopThread() const;

  static int onSocket(CURL* easy, curl_socket_t fd, int what, void* userp, void* socketp) noexcept;
  static int onTimer(CURLM* multi, long timeoutMs, void* userp) noexcept;
  void watch(curl_socket_t fd, int what);
  void setTimer(long timeoutMs);
  void armTimer(std::chrono::steady_clock::time_point when);
  void onTimeout();
  void act(curl_socket_t fd, int events);
  void reportDone();

  boost::asio::io_context& loop_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;  // the loop's transfers share TLS sessions
  bool stopped_ = false;
  long perHost_ = 0;
  long idle_ = 0;
  boost::asio::steady_timer timer_;
  std::optional<std::chrono::steady_clock::time_point> wanted_;  // curl's time-out, if any
  bool timerArmed_ = false;
  bool timeoutPosted_ = false;
  std::unique_ptr<IdleSweeper> sweeper_;
  EasyHandlePool handles_;
  std::unordered_map<curl_socket_t, std::shared_ptr<FdWatcher>> watchers_;
  std::unordered_set<CURL*> running_;
};

}  // namespace waygate::client
