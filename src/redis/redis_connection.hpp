// One connection to a Redis server from one worker loop, used as a best-effort cache: a read
// answers within a short budget or fails, a write is sent without waiting for its answer, and a
// server that is down, slow or refuses us costs the caller at most that budget. The connection is
// opened on first use and again after a failure, no sooner than a back-off that doubles with
// each failure in a row. Everything runs on the loop's thread through hiredis's asynchronous API
// (RedisEventAdapter) and the loop's c-ares channel; no call blocks, and no helper thread is
// left for stopping to wait on. Failures are reported to a sink as texts that never hold
// the password.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/life_guard.hpp"
#include "base/result.hpp"
#include "base/timeout_queue.hpp"
#include "dns/dns_settings.hpp"
#include "redis/redis_endpoint.hpp"

struct redisAsyncContext;
struct redisReply;

namespace waygate::redis {

struct RedisOptions {
  // How long a read may wait for its answer.
  std::chrono::milliseconds replyBudget{80};
  // How long connecting (TCP and the log-in) may take.
  std::chrono::milliseconds connectTimeout{1000};
  // Reads in a row that ran out of budget before the connection is given up as stuck.
  int timeoutsBeforeReconnect = 3;
  std::chrono::milliseconds firstBackoff{100};
  std::chrono::milliseconds maxBackoff{10'000};
  // How a host name is looked up: by default as the system's resolver does (hosts file, then the
  // name servers of resolv.conf), not through the fixed DNS server of the outbound client.
  dns::DnsSettings lookup;
};

class RedisConnection {
 public:
  using FailureSink = std::function<void(std::string_view)>;

  RedisConnection(boost::asio::io_context& loop, RedisEndpoint endpoint, RedisOptions options,
                  FailureSink onFailure);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // GET: the value, nothing when the key is absent, or an error (no connection, no answer
  // within the budget, an error reply).
  boost::asio::awaitable<Result<std::optional<std::string>>> get(std::string key);
  // SET key value PX ttl, not waiting for the answer.
  void set(std::string_view key, std::string_view value, std::chrono::milliseconds ttl);

 private:
  struct PendingGet;
  using Clock = std::chrono::steady_clock;

  bool usable();
  void open();
  boost::asio::awaitable<void> lookUp(std::shared_ptr<RedisConnection*> self);
  void connectTo(const std::string& address);
  void login();
  void report(std::string_view what) const;
  void fail(std::string_view what);
  void drop(std::string_view why);
  void forget();
  void answered();
  void timedOut();
  bool command(std::initializer_list<std::string_view> words,
               void (*callback)(redisAsyncContext*, void*, void*), void* data);

  static void onConnect(const redisAsyncContext* context, int status) noexcept;
  static void onDisconnect(const redisAsyncContext* context, int status) noexcept;
  static void onGetReply(redisAsyncContext* context, void* reply, void* data) noexcept;
  static void onReply(redisAsyncContext* context, void* reply, void* data) noexcept;
  static RedisConnection* owner(const redisAsyncContext* context);
  static std::string errorOf(const redisAsyncContext* context);

  boost::asio::io_context& loop_;
  // Read by the handlers of the name lookup and the connect timer, which may run after the
  // connection is gone; null by then.
  LifeGuard<RedisConnection> self_{this};
  RedisEndpoint endpoint_;
  RedisOptions options_;
  FailureSink onFailure_;
  redisAsyncContext* context_ = nullptr;
  bool ready_ = false;      // connected (the log-in may still be on its way)
  bool resolving_ = false;  // a name lookup of the host is under way
  bool closing_ = false;    // the destructor runs
  int timeoutsInARow_ = 0;
  std::chrono::milliseconds backoff_{0};
  Clock::time_point retryAt_{};
  boost::asio::steady_timer connectTimer_;
  TimeoutQueue replyDeadlines_;
};

}  // namespace waygate::redis
