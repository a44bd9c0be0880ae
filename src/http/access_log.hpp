// One access-log line per request, on standard output:
// [WAYGATE] 2024/03/05 - 08:09:10 | 200 |    1.234567ms |       127.0.0.1 | GET      "/md5/"
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace waygate::http {

struct AccessLogEntry {
  std::tm completedAt{};  // local time
  int status = 0;
  std::chrono::nanoseconds latency{};
  std::string_view clientAddress;
  std::string_view method;
  std::string_view path;      // decoded
  std::string_view rawQuery;  // appended after "?" when not empty
  const std::vector<std::string>* errors = nullptr;
};

// The entry's line (and the lines of its errors), appended to `out`; nothing else is allocated
// once `out` has the room.
void appendAccessLogLine(std::string& out, const AccessLogEntry& entry, bool colours);
std::string formatAccessLogLine(const AccessLogEntry& entry, bool colours);

// A duration as "1.234567ms", "512µs", "1.5s" or "2m3.5s"; above one minute cut to whole seconds.
std::string formatLatency(std::chrono::nanoseconds latency);

// Colours only on a terminal whose TERM is not "dumb".
bool accessLogColours();

}  // namespace waygate::http
