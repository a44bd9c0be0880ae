/*
 * Formats times for logs and HTTP; three of the four functions keep their last result per thread,
 * so repeated calls within a second skip the conversion and the caches need no lock.
 */
#include "base/time_format.hpp"

#include <fmt/format.h>

#include <array>

namespace waygate {

std::tm localNow() {
  thread_local std::time_t cachedSecond = -1;
  thread_local std::tm local{};
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    localtime_r(&now, &local);
    cachedSecond = now;
  }
  return local;
}

std::string logTimestamp(const std::tm& t) {
  // tm counts years from 1900 and months from 0: 124 and 2 print as 2024/03.
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string_view accessLogTimestamp(const std::tm& t) {
  // Every request of a second logs the same stamp: it is formatted once per second and thread.
  thread_local std::tm cachedTime{};
  thread_local std::string cached;
  // Seconds are compared first, as they change most often.
  if (cached.empty() || t.tm_sec != cachedTime.tm_sec || t.tm_min != cachedTime.tm_min ||
      t.tm_hour != cachedTime.tm_hour || t.tm_mday != cachedTime.tm_mday ||
      t.tm_mon != cachedTime.tm_mon || t.tm_year != cachedTime.tm_year) {
    cached = fmt::format("{:04}/{:02}/{:02} - {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1,
                         t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    cachedTime = t;
  }
  return cached;
}

std::string_view httpDate() {
  thread_local std::time_t cachedSecond = 0;
  thread_local std::array<char, 32> text{};
  thread_local std::size_t size = 0;
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The date takes 29 characters and a closing zero, within the 32 of the buffer. The returned
    // view points into it, so a later call on this thread can change the text.
    size = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    cachedSecond = now;
  }
  return {text.data(), size};
}

}  // namespace waygate
