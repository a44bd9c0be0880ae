// The time stamps the service prints: log lines, access-log lines and HTTP dates.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace waygate {

// The current local time.
std::tm localNow();

// "2024/03/05 08:09:10"
std::string logTimestamp(const std::tm& local);
// "2024/03/05 - 08:09:10" (kept per thread until the second changes: valid until the next call on
// this thread)
std::string_view accessLogTimestamp(const std::tm& local);

// "Mon, 02 Jan 2006 15:04:05 GMT" for the current second (kept per thread until it changes).
std::string_view httpDate();

}  // namespace waygate
