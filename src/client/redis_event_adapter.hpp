// Drives one hiredis asynchronous context from a worker loop. hiredis says through its event
// hooks when it wants to read or write; the adapter waits for that readiness on the context's
// socket (an Asio descriptor, one wait at a time per direction) and hands it back to hiredis. The
// socket stays hiredis's: the adapter never closes it, and lets go of it when hiredis cleans up
// the context. Everything runs on the loop's thread; no call blocks and none throws.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <memory>

#include "base/result.hpp"

struct redisAsyncContext;

namespace waygate::client {

class RedisEventAdapter : public std::enable_shared_from_this<RedisEventAdapter> {
 public:
  // Plugs a new adapter into `context`'s hooks; it lives until hiredis cleans the context up.
  // Fails only when the loop cannot watch the socket.
  static Status attach(boost::asio::io_context& loop, redisAsyncContext* context);

  RedisEventAdapter(const RedisEventAdapter&) = delete;
  RedisEventAdapter& operator=(const RedisEventAdapter&) = delete;

 private:
  enum Direction { kWrite = 0, kRead = 1 };

  RedisEventAdapter(boost::asio::io_context& loop, redisAsyncContext* context);

  static void addRead(void* data) noexcept;
  static void delRead(void* data) noexcept;
  static void addWrite(void* data) noexcept;
  static void delWrite(void* data) noexcept;
  static void cleanup(void* data) noexcept;
  static RedisEventAdapter& of(void* data);

  void want(Direction direction, bool wanted);
  void arm(Direction direction);
  void onReady(Direction direction);

  boost::asio::posix::stream_descriptor socket_;
  redisAsyncContext* context_;  // null once hiredis cleaned up
  bool wanted_[2] = {false, false};
  bool waiting_[2] = {false, false};
};

}  // namespace waygate::client
