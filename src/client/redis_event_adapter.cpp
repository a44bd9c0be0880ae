#include "client/redis_event_adapter.hpp"

#include <hiredis/async.h>

namespace waygate::client {

namespace asio = boost::asio;

namespace {

// Nothing may be thrown back into hiredis (C). The only exception possible in these hooks is
// running out of memory while arming a wait; what waits on the connection then ends with its
// read budget.
template <typename Hook>
void withoutThrowing(Hook&& hook) noexcept {
  try {
    hook();
  } catch (...) {  // NOLINT(bugprone-empty-catch): see above
  }
}

}  // namespace

Status RedisEventAdapter::attach(asio::io_context& loop, redisAsyncContext* context) {
  std::shared_ptr<RedisEventAdapter> adapter(new RedisEventAdapter(loop, context));
  boost::system::error_code ec;
  adapter->socket_.assign(context->c.fd, ec);
  if (ec) {
    return Error{ec.message()};
  }
  // hiredis holds the adapter through its event data until the cleanup hook lets go of it.
  context->ev.data = new std::shared_ptr<RedisEventAdapter>(std::move(adapter));
  context->ev.addRead = &RedisEventAdapter::addRead;
  context->ev.delRead = &RedisEventAdapter::delRead;
  context->ev.addWrite = &RedisEventAdapter::addWrite;
  context->ev.delWrite = &RedisEventAdapter::delWrite;
  context->ev.cleanup = &RedisEventAdapter::cleanup;
  return success();
}

RedisEventAdapter::RedisEventAdapter(asio::io_context& loop, redisAsyncContext* context)
    : socket_(loop), context_(context) {}

RedisEventAdapter& RedisEventAdapter::of(void* data) {
  return **static_cast<std::shared_ptr<RedisEventAdapter>*>(data);
}

void RedisEventAdapter::addRead(void* data) noexcept {
  withoutThrowing([data] { of(data).want(kRead, true); });
}

void RedisEventAdapter::delRead(void* data) noexcept {
  withoutThrowing([data] { of(data).want(kRead, false); });
}

void RedisEventAdapter::addWrite(void* data) noexcept {
  withoutThrowing([data] { of(data).want(kWrite, true); });
}

void RedisEventAdapter::delWrite(void* data) noexcept {
  withoutThrowing([data] { of(data).want(kWrite, false); });
}

// hiredis is freeing the context and will close the socket itself: stop watching it (the waits
// still pending end as aborted) and drop hiredis's hold on the adapter.
void RedisEventAdapter::cleanup(void* data) noexcept {
  auto* holder = static_cast<std::shared_ptr<RedisEventAdapter>*>(data);
  RedisEventAdapter& adapter = **holder;
  adapter.context_ = nullptr;
  adapter.wanted_[kRead] = adapter.wanted_[kWrite] = false;
  boost::system::error_code ignored;
  adapter.socket_.cancel(ignored);
  (void)adapter.socket_.release();
  delete holder;
}

void RedisEventAdapter::want(Direction direction, bool wanted) {
  wanted_[direction] = wanted;
  if (wanted) {
    arm(direction);
  }
}

void RedisEventAdapter::arm(Direction direction) {
  if (context_ == nullptr || waiting_[direction]) {
    return;
  }
  waiting_[direction] = true;
  const auto type = direction == kRead ? asio::posix::descriptor_base::wait_read
                                       : asio::posix::descriptor_base::wait_write;
  socket_.async_wait(type, [self = shared_from_this(), direction](boost::system::error_code ec) {
    self->waiting_[direction] = false;
    if (!ec) {
      self->onReady(direction);
    }
  });
}

// hiredis may free the context from inside these calls (a closed connection, an error reply it
// cannot place); the cleanup hook then clears context_, and the wait is not armed again.
void RedisEventAdapter::onReady(Direction direction) {
  if (context_ == nullptr || !wanted_[direction]) {
    return;
  }
  if (direction == kRead) {
    redisAsyncHandleRead(context_);
  } else {
    redisAsyncHandleWrite(context_);
  }
  if (context_ != nullptr && wanted_[direction]) {
    arm(direction);
  }
}

}  // namespace waygate::client
