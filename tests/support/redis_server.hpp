// A redis-server of a test's own: started on a free port of 127.0.0.1 with nothing persisted,
// stopped when the object goes. Without redis-server installed the test fails, saying so
// (scripts/install-deps test installs it). A small blocking client lets the test look inside.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"

namespace waygate::testing {

class RedisServer {
 public:
  // `arguments` are added to redis-server's command line (e.g. {"--requirepass", "pw"}).
  explicit RedisServer(std::vector<std::string> arguments = {});
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Whether it started and answers.
  bool ready() const { return ready_; }
  unsigned short port() const { return port_; }
  // "redis://" + userinfo (e.g. ":pw@") + "127.0.0.1:<port>" + path.
  std::string url(std::string_view userinfo = "", std::string_view path = "") const;

  // Ends the server (SIGKILL) and waits for it.
  void kill();
  // Freezes and thaws it (SIGSTOP, SIGCONT): its socket stays open but nothing is answered.
  void pause();
  void resume();

  // Runs one command on a connection of its own (blocking, 2-second time-out) and returns the
  // answer as text: a string or status as it is, an integer in decimal, nil as "(nil)", an error
  // as "(error) ...", no connection as "(no connection)".
  // `password` and `database` are those to log in with and select first.
  std::string command(const std::vector<std::string>& words, std::string_view password = "",
                      unsigned database = 0) const;

 private:
  unsigned short port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
  bool paused_ = false;
};

}  // namespace waygate::testing
