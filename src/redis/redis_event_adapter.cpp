#include "redis/redis_event_adapter.hpp"

#include <hiredis/async.h>

#include "redis/without_throwing.hpp"

namespace waygate::redis {

Status RedisEventAdapter::attach(boost::asio::io_context& loop, redisAsyncContext* context) {
  std::unique_ptr<RedisEventAdapter> adapter(new RedisEventAdapter(context));
  boost::system::error_code ec;
  // hiredis may free the context from inside onReady (a closed connection, an error reply it
  // cannot place); the cleanup hook then stops the watcher, which calls back no more.
  RedisEventAdapter* self = adapter.get();
  adapter->watcher_ = dns::FdWatcher::create(
      loop, context->c.fd, [self](int, bool readable) { self->onReady(readable); }, ec);
  if (!adapter->watcher_) {
    return Error{ec.message()};
  }
  // hiredis holds the adapter through its event data until the cleanup hook deletes it.
  context->ev.data = adapter.release();
  context->ev.addRead = &RedisEventAdapter::addRead;
  context->ev.delRead = &RedisEventAdapter::delRead;
  context->ev.addWrite = &RedisEventAdapter::addWrite;
  context->ev.delWrite = &RedisEventAdapter::delWrite;
  context->ev.cleanup = &RedisEventAdapter::cleanup;
  return success();
}

void RedisEventAdapter::addRead(void* data) noexcept {
  auto* adapter = static_cast<RedisEventAdapter*>(data);
  withoutThrowing([adapter] { adapter->want(true, adapter->write_); });
}

void RedisEventAdapter::delRead(void* data) noexcept {
  auto* adapter = static_cast<RedisEventAdapter*>(data);
  withoutThrowing([adapter] { adapter->want(false, adapter->write_); });
}

void RedisEventAdapter::addWrite(void* data) noexcept {
  auto* adapter = static_cast<RedisEventAdapter*>(data);
  withoutThrowing([adapter] { adapter->want(adapter->read_, true); });
}

void RedisEventAdapter::delWrite(void* data) noexcept {
  auto* adapter = static_cast<RedisEventAdapter*>(data);
  withoutThrowing([adapter] { adapter->want(adapter->read_, false); });
}

// hiredis is freeing the context and will close the socket itself: the watcher lets go of it (the
// waits still pending end without calling back) and the adapter goes.
void RedisEventAdapter::cleanup(void* data) noexcept {
  auto* adapter = static_cast<RedisEventAdapter*>(data);
  adapter->watcher_->stop();
  delete adapter;
}

void RedisEventAdapter::want(bool read, bool write) {
  read_ = read;
  write_ = write;
  watcher_->want(read, write);
}

void RedisEventAdapter::onReady(bool readable) {
  if (readable) {
    redisAsyncHandleRead(context_);
  } else {
    redisAsyncHandleWrite(context_);
  }
}

}  // namespace waygate::redis
