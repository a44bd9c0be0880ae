/*
 * Decides under the mutex whether a failure gets a line or is only counted, then writes the line
 * after the lock is released, so that slow logging holds up no other reporter.
 */
#include "search/cache_failure_log.hpp"

#include <utility>

#include "base/logger.hpp"

namespace waygate::search {

CacheFailureLog::CacheFailureLog(Clock::duration interval, Now now)
    : interval_(interval), now_(std::move(now)) {}

void CacheFailureLog::report(std::string_view failure) {
  const Clock::time_point now = now_();
  std::size_t unwritten = 0;
  {
    std::lock_guard lock(mutex_);
    if (logged_ && now - lastLine_ < interval_) {
      ++unwritten_;
      return;
    }
    logged_ = true;
    lastLine_ = now;
    // With a one-minute interval, failures at 0, 10 and 70 seconds give two lines, the second
    // reporting one unwritten.
    unwritten = std::exchange(unwritten_, 0);
  }
  if (unwritten == 0) {
    logLine("搜索缓存出错，改为直接获取页面: {}", failure);
  } else {
    logLine("搜索缓存出错，改为直接获取页面: {}（此前另有 {} 次未记录）", failure, unwritten);
  }
}

}  // namespace waygate::search
