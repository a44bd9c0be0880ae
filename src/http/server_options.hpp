// Where the HTTP layer writes, and its limits.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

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
  // Unread request body that is drained after a response to keep the connection; past it the
  // connection is closed instead.
  std::size_t discardLimit = std::size_t{256} * 1024;
};

}  // namespace waygate::http
