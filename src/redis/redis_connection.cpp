#include "redis/redis_connection.hpp"

#include <fmt/format.h>
#include <hiredis/async.h>

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/this_coro.hpp>
#include <cassert>
#include <utility>
#include <vector>

#include "base/wake_signal.hpp"
#include "dns/ares_service.hpp"
#include "redis/redis_event_adapter.hpp"
#include "redis/without_throwing.hpp"

namespace waygate::redis {

namespace asio = boost::asio;

namespace {

constexpr const char* kAuth = "AUTH";
constexpr const char* kSelect = "SELECT";
constexpr const char* kSet = "SET";

}  // namespace

// A GET waiting for its answer. hiredis holds one reference (its callback's data) until the
// answer or the end of the connection, the waiting coroutine another; whichever of the answer
// and the deadline comes first settles it.
struct RedisConnection::PendingGet {
  PendingGet(const asio::any_io_executor& executor, RedisConnection& owner)
      : answered(executor), deadline([this] { expire(); }), connection(&owner) {}

  void settle(Result<std::optional<std::string>> outcome) {
    if (result) {
      return;
    }
    result.emplace(std::move(outcome));
    deadline.stop();
    answered.notify();
  }

  void expire() {
    if (result) {
      return;
    }
    settle(Error{fmt::format("no answer within {} ms", connection->options_.replyBudget.count())});
    connection->timedOut();
  }

  WakeSignal answered;
  TimeoutQueue::Entry deadline;
  RedisConnection* connection;  // only used by the deadline, which goes with the connection
  std::optional<Result<std::optional<std::string>>> result;
};

RedisConnection::RedisConnection(asio::io_context& loop, RedisEndpoint endpoint,
                                 RedisOptions options, FailureSink onFailure)
    : loop_(loop),
      endpoint_(std::move(endpoint)),
      options_(std::move(options)),
      onFailure_(std::move(onFailure)),
      connectTimer_(loop),
      replyDeadlines_(loop.get_executor(), options_.replyBudget) {}

RedisConnection::~RedisConnection() {
  closing_ = true;
  if (redisAsyncContext* context = std::exchange(context_, nullptr)) {
    redisAsyncFree(context);  // answers every pending command with no reply
  }
}

asio::awaitable<Result<std::optional<std::string>>> RedisConnection::get(std::string key) {
  if (!usable()) {
    co_return Error{"not connected"};
  }
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto pending = std::make_shared<PendingGet>(executor, *this);
  auto* holder = new std::shared_ptr<PendingGet>(pending);
  if (!command({"GET", key}, &RedisConnection::onGetReply, holder)) {
    delete holder;
    co_return Error{"the connection is closing"};
  }
  pending->deadline.start(replyDeadlines_);
  co_await pending->answered.wait();
  co_return std::move(*pending->result);
}

void RedisConnection::set(std::string_view key, std::string_view value,
                          std::chrono::milliseconds ttl) {
  if (!usable()) {
    return;
  }
  const std::string milliseconds = std::to_string(ttl.count());
  // hiredis hands the data back as it is; it never writes to it.
  (void)command({"SET", key, value, "PX", milliseconds}, &RedisConnection::onReply,
                const_cast<char*>(kSet));
}

// Whether commands can be queued now: on an open connection, or one being opened. Opens one when
// there is none and the back-off has passed.
bool RedisConnection::usable() {
  assert(loop_.get_executor().running_in_this_thread());
  if (context_ != nullptr) {
    return true;
  }
  if (resolving_ || Clock::now() < retryAt_) {
    return false;
  }
  open();
  return context_ != nullptr;
}

// A host given as an IP literal is dialled at once. A name is looked up on the loop's c-ares
// channel for the settings, by default the system's resolver configuration, because the Redis
// server is normally a name of the cluster's own DNS. The lookup is done again for every new
// connection.
void RedisConnection::open() {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(endpoint_.host, ec);
  if (!ec) {
    connectTo(address.to_string());
    return;
  }
  resolving_ = true;
  asio::co_spawn(loop_, lookUp(self_.handle()), asio::detached);
}

// The lookup ends with the c-ares channel's own time-outs and tries, or when the loop shuts down
// (the channel goes with it); the connection may be gone by then.
asio::awaitable<void> RedisConnection::lookUp(std::shared_ptr<RedisConnection*> self) {
  auto channel = asio::use_service<dns::AresService>(loop_).channel(options_.lookup);
  Result<std::vector<std::string>> addresses = Error{channel ? "" : channel.error()};
  if (channel) {
    // (Not inside a conditional expression: GCC 12 miscompiles a co_await there.)
    addresses = co_await (*channel)->lookup(endpoint_.host, dns::kNoDeadline);
  }
  RedisConnection* connection = *self;
  if (connection == nullptr) {
    co_return;
  }
  resolving_ = false;
  if (!addresses) {
    fail(addresses.error());
    co_return;
  }
  connectTo(addresses->front());
}

void RedisConnection::connectTo(const std::string& address) {
  redisAsyncContext* context = redisAsyncConnect(address.c_str(), endpoint_.port);
  if (context == nullptr) {
    fail("connect: out of memory");
    return;
  }
  if (context->err != 0) {
    const std::string why = errorOf(context);
    redisAsyncFree(context);
    fail(fmt::format("connect: {}", why));
    return;
  }
  if (auto attached = RedisEventAdapter::attach(loop_, context); !attached) {
    redisAsyncFree(context);
    fail(fmt::format("connect: {}", attached.error()));
    return;
  }
  context->data = this;
  context_ = context;
  redisAsyncSetDisconnectCallback(context, &RedisConnection::onDisconnect);
  // Waits for the socket to become writable, which is when the connection is made.
  redisAsyncSetConnectCallback(context, &RedisConnection::onConnect);
  login();
  connectTimer_.expires_after(options_.connectTimeout);
  connectTimer_.async_wait([self = self_.handle()](const boost::system::error_code& error) {
    RedisConnection* connection = *self;
    if (!error && connection != nullptr && connection->context_ != nullptr && !connection->ready_) {
      connection->drop(fmt::format("connect: no connection within {} ms",
                                   connection->options_.connectTimeout.count()));
    }
  });
}

// Queued now, sent once connected: hiredis keeps commands in order.
void RedisConnection::login() {
  // The callbacks' data names the command; hiredis hands it back and never writes to it.
  if (!endpoint_.password.empty()) {
    if (endpoint_.user.empty()) {
      (void)command({"AUTH", endpoint_.password}, &RedisConnection::onReply,
                    const_cast<char*>(kAuth));
    } else {
      (void)command({"AUTH", endpoint_.user, endpoint_.password}, &RedisConnection::onReply,
                    const_cast<char*>(kAuth));
    }
  }
  if (endpoint_.database != 0) {
    (void)command({"SELECT", std::to_string(endpoint_.database)}, &RedisConnection::onReply,
                  const_cast<char*>(kSelect));
  }
}

bool RedisConnection::command(std::initializer_list<std::string_view> words,
                              void (*callback)(redisAsyncContext*, void*, void*), void* data) {
  std::array<const char*, 8> argv{};
  std::array<std::size_t, 8> lengths{};
  assert(words.size() <= argv.size());
  std::size_t count = 0;
  for (std::string_view word : words) {
    argv[count] = word.data();
    lengths[count] = word.size();
    ++count;
  }
  return redisAsyncCommandArgv(context_, callback, data, static_cast<int>(count), argv.data(),
                               lengths.data()) == REDIS_OK;
}

void RedisConnection::report(std::string_view what) const {
  if (onFailure_) {
    onFailure_(fmt::format("{}: {}", endpoint_.redacted(), what));
  }
}

// The connection is gone (or was never made): report it and wait before the next attempt, twice
// as long as last time when the last attempt failed too.
void RedisConnection::fail(std::string_view what) {
  forget();
  report(what);
  backoff_ =
      backoff_.count() == 0 ? options_.firstBackoff : std::min(backoff_ * 2, options_.maxBackoff);
  retryAt_ = Clock::now() + backoff_;
}

// Gives the connection up: every command still waiting is answered with no reply.
void RedisConnection::drop(std::string_view why) {
  redisAsyncContext* context = context_;
  fail(why);
  if (context != nullptr) {
    redisAsyncFree(context);  // deferred by hiredis when inside one of its callbacks
  }
}

void RedisConnection::forget() {
  context_ = nullptr;
  ready_ = false;
  timeoutsInARow_ = 0;
  connectTimer_.cancel();
}

void RedisConnection::answered() {
  timeoutsInARow_ = 0;
  backoff_ = std::chrono::milliseconds(0);
}

void RedisConnection::timedOut() {
  if (++timeoutsInARow_ >= options_.timeoutsBeforeReconnect) {
    drop(fmt::format("no answer within {} ms, {} times in a row", options_.replyBudget.count(),
                     timeoutsInARow_));
  }
}

RedisConnection* RedisConnection::owner(const redisAsyncContext* context) {
  auto* connection = static_cast<RedisConnection*>(context->data);
  if (connection == nullptr || connection->closing_ || connection->context_ != context) {
    return nullptr;  // a context already given up
  }
  return connection;
}

std::string RedisConnection::errorOf(const redisAsyncContext* context) {
  return context->errstr != nullptr && context->errstr[0] != '\0' ? std::string(context->errstr)
                                                                  : "connection closed";
}

void RedisConnection::onConnect(const redisAsyncContext* context, int status) noexcept {
  withoutThrowing([&] {
    RedisConnection* connection = owner(context);
    if (connection == nullptr) {
      return;
    }
    if (status != REDIS_OK) {
      connection->fail(fmt::format("connect: {}", errorOf(context)));  // hiredis frees it next
      return;
    }
    connection->ready_ = true;
    connection->connectTimer_.cancel();
  });
}

void RedisConnection::onDisconnect(const redisAsyncContext* context, int /*status*/) noexcept {
  withoutThrowing([&] {
    if (RedisConnection* connection = owner(context)) {
      connection->fail(fmt::format("connection lost: {}", errorOf(context)));
    }
  });
}

void RedisConnection::onGetReply(redisAsyncContext* context, void* reply, void* data) noexcept {
  withoutThrowing([&] {
    std::unique_ptr<std::shared_ptr<PendingGet>> holder(
        static_cast<std::shared_ptr<PendingGet>*>(data));
    PendingGet& pending = **holder;
    const auto* answer = static_cast<const redisReply*>(reply);
    if (answer == nullptr) {
      pending.settle(Error{fmt::format("connection lost: {}", errorOf(context))});
      return;
    }
    if (RedisConnection* connection = owner(context); connection != nullptr && !pending.result) {
      connection->answered();
    }
    switch (answer->type) {
      case REDIS_REPLY_STRING:
        pending.settle(std::optional<std::string>(std::in_place, answer->str, answer->len));
        break;
      case REDIS_REPLY_NIL:
        pending.settle(std::optional<std::string>());
        break;
      case REDIS_REPLY_ERROR:
        pending.settle(Error{fmt::format("GET: {}", std::string_view(answer->str, answer->len))});
        break;
      default:
        pending.settle(Error{"GET: unexpected answer"});
        break;
    }
  });
}

// The answer to AUTH, SELECT or SET. A refused log-in makes the connection useless; a refused
// write is only reported.
void RedisConnection::onReply(redisAsyncContext* context, void* reply, void* data) noexcept {
  withoutThrowing([&] {
    RedisConnection* connection = owner(context);
    const auto* answer = static_cast<const redisReply*>(reply);
    if (connection == nullptr || answer == nullptr) {
      return;
    }
    if (answer->type != REDIS_REPLY_ERROR) {
      connection->answered();
      return;
    }
    const auto* command = static_cast<const char*>(data);
    const std::string what =
        fmt::format("{}: {}", command, std::string_view(answer->str, answer->len));
    if (command == kSet) {
      connection->report(what);
    } else {
      connection->drop(what);
    }
  });
}

}  // namespace waygate::redis
