// Where the HTTP layer writes, and its limits. The limits are generous: no ordinary client comes
// near them, while a single client cannot hold a worker, a connection or memory for ever. Tests
// shorten them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/header_map.hpp"

namespace waygate::http {

struct ServerOptions {
  // One access-log line per request; standard output when empty.
  std::function<void(std::string_view)> accessLog;
  // Reports of failed handlers; standard error when empty.
  std::function<void(std::string_view)> errorLog;
  // Colour codes in the access log.
  bool colours = false;
  // Request line and headers together; a larger head is refused with 431.
  std::size_t headerLimit = std::size_t{64} * 1024;
  // Header fields of a request head; a head with more is refused with 431.
  std::size_t headerFieldLimit = kHeaderFieldLimit;
  // Unread request body that is drained after a response to keep the connection; past it the
  // connection is closed instead.
  std::size_t discardLimit = std::size_t{256} * 1024;

  // How long a connection may wait for the first byte of a request, when it is new or kept alive
  // after an answer; then it is closed without an answer (nginx's keepalive_timeout).
  std::chrono::milliseconds idleTimeout{std::chrono::seconds(75)};
  // How long the rest of a request head may take after its first byte; then the client gets 408
  // and the connection closes (nginx's client_header_timeout).
  std::chrono::milliseconds headTimeout{std::chrono::seconds(60)};
  // How long an answer may make no write progress (the client takes no byte); then the
  // connection is closed. A client that reads, however slowly, is never cut.
  std::chrono::milliseconds writeStallTimeout{std::chrono::seconds(60)};
  // After a refused request head, how long the server reads and discards what the client still
  // sends before it closes the connection, so that the refusal is not lost to a reset.
  std::chrono::milliseconds lingerTimeout{std::chrono::seconds(2)};
  // Client connections open at once; at the limit the server stops accepting until one closes.
  // 0: derived from the open-file limit (see connectionLimitFor).
  std::size_t connectionLimit = 0;
  // After a stop, how long the requests in flight may take to finish before the loops stop anyway.
  std::chrono::milliseconds drainTimeout{std::chrono::seconds(15)};
  // How many connections a loop takes before the next loop gets one: a new connection goes to the
  // first loop serving fewer, and once every loop serves that many, to the one serving the
  // fewest. A few connections so keep a few loops busy, each handling several at every wake-up,
  // rather than waking every loop for one. 0: each loop in turn.
  std::size_t loopFill = 0;
};

}  // namespace waygate::http
