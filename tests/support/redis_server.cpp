/*
 * Runs a redis-server on a free loopback port for a test and lets the test kill, freeze or query
 * it. The constructor finds the binary, starts it and waits until it accepts connections; a
 * failure on the way is recorded as a test failure, not thrown. An empty process_ means no server
 * runs, and kill, pause and resume then do nothing. The server is a ChildProcess, whose destructor
 * stops it.
 */
#include "support/redis_server.hpp"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace waygate::testing {
namespace {

// The path of redis-server on PATH, or "".
std::string findRedisServer() {
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  std::string_view dirs = path == nullptr ? "/usr/local/bin:/usr/bin:/bin" : path;
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    std::string candidate = std::string(dirs.substr(0, colon)) + "/redis-server";
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    // With "/usr/bin:/bin" the colon is at 8, so 9 characters go and "/bin" is left; the last
    // entry has no colon and empties the list.
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  return "";
}

std::string replyText(const redisReply* reply) {
  switch (reply->type) {
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      return std::string(reply->str, reply->len);
    case REDIS_REPLY_INTEGER:
      return std::to_string(reply->integer);
    case REDIS_REPLY_NIL:
      return "(nil)";
    case REDIS_REPLY_ERROR:
      return "(error) " + std::string(reply->str, reply->len);
    default:
      return "(array)";
  }
}

}  // namespace

RedisServer::RedisServer(std::vector<std::string> arguments) {
  const std::string binary = findRedisServer();
  if (binary.empty()) {
    ADD_FAILURE() << "redis-server is not installed; the Redis cache tests need it "
                     "(scripts/install-deps test installs the Debian package redis-server)";
    return;
  }
  port_ = freePort();
  // An empty save list and appendonly off keep the server from writing its data to disk.
  std::vector<std::string> argv{binary,   "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                "--save", "",       "--appendonly",        "no",     "--loglevel",
                                "warning"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  process_ = std::make_unique<ChildProcess>(argv);
  ready_ = waitUntilListening(port_);
  if (!ready_) {
    ADD_FAILURE() << "redis-server did not start on port " << port_ << ": " << process_->stop().out;
  }
}

RedisServer::~RedisServer() {
  // A stopped process does not act on SIGTERM until it is continued, so the stop that follows
  // would run into its 10 second limit.
  if (paused_) {
    resume();
  }
}

std::string RedisServer::url(std::string_view userinfo, std::string_view path) const {
  return "redis://" + std::string(userinfo) + "127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

void RedisServer::kill() {
  if (process_) {
    ::kill(process_->pid(), SIGKILL);
    // Reaps the process before the object goes, so its destructor has nothing left to stop.
    process_->wait();
    process_.reset();
  }
}

// A stopped server keeps its sockets open and the kernel still completes connections, so clients
// meet silence rather than a refusal.
void RedisServer::pause() {
  if (process_) {
    ::kill(process_->pid(), SIGSTOP);
    paused_ = true;
  }
}

void RedisServer::resume() {
  if (process_) {
    ::kill(process_->pid(), SIGCONT);
    paused_ = false;
  }
}

// Each call opens its own connection, so the password and database hold for that call only.
std::string RedisServer::command(const std::vector<std::string>& words, std::string_view password,
                                 unsigned database) const {
  redisContext* context = redisConnectWithTimeout("127.0.0.1", port_, timeval{2, 0});
  // The context is null only when it could not be allocated; redisFree accepts that too.
  if (context == nullptr || context->err != 0) {
    redisFree(context);
    return "(no connection)";
  }
  redisSetTimeout(context, timeval{2, 0});
  // The replies to AUTH and SELECT are dropped.
  if (!password.empty()) {
    freeReplyObject(redisCommand(context, "AUTH %b", password.data(), password.size()));
  }
  if (database != 0) {
    freeReplyObject(redisCommand(context, "SELECT %u", database));
  }
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  // Lengths go along with the pointers, so a word may hold spaces or zero bytes.
  for (const std::string& word : words) {
    argv.push_back(word.data());
    lengths.push_back(word.size());
  }
  auto* reply = static_cast<redisReply*>(
      redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
  // A null reply means the connection failed or the 2 second limit passed, as with a paused
  // server.
  std::string text = reply == nullptr ? "(no connection)" : replyText(reply);
  freeReplyObject(reply);
  redisFree(context);
  return text;
}

}  // namespace waygate::testing
