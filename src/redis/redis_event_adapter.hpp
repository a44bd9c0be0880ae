// Drives one hiredis asynchronous context from a worker loop. hiredis says through its event
// hooks when it wants to read or write; the adapter watches the context's socket for that
// readiness (the same FdWatcher that serves c-ares) and hands it back to hiredis. The socket stays
// hiredis's: the adapter never closes it, and lets go of it when hiredis cleans up the context.
// Everything runs on the loop's thread; no call blocks and none throws.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "base/result.hpp"
#include "dns/fd_watcher.hpp"

struct redisAsyncContext;

namespace waygate::redis {

class RedisEventAdapter {
 public:
  // Plugs a new adapter into `context`'s hooks; it lives until hiredis cleans the context up.
  // Fails only when the loop cannot watch the socket.
  static Status attach(boost::asio::io_context& loop, redisAsyncContext* context);

  RedisEventAdapter(const RedisEventAdapter&) = delete;
  RedisEventAdapter& operator=(const RedisEventAdapter&) = delete;

 private:
  explicit RedisEventAdapter(redisAsyncContext* context) : context_(context) {}

  static void addRead(void* data) noexcept;
  static void delRead(void* data) noexcept;
  static void addWrite(void* data) noexcept;
  static void delWrite(void* data) noexcept;
  static void cleanup(void* data) noexcept;

  void want(bool read, bool write);
  void onReady(bool readable);

  redisAsyncContext* context_;
  std::shared_ptr<dns::FdWatcher> watcher_;
  bool read_ = false;
  bool write_ = false;
};

}  // namespace waygate::redis
