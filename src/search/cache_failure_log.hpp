// Logs failures of the shared page cache at most once per interval: a cache that is down would
// otherwise log once per search. The first failure of an interval is written with the number of
// those that went unwritten since the last line. Safe from every worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

namespace waygate::search {

class CacheFailureLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  static constexpr std::chrono::minutes kInterval{1};

  explicit CacheFailureLog(Clock::duration interval = kInterval, Now now = &Clock::now);

  void report(std::string_view failure);

 private:
  const Clock::duration interval_;
  const Now now_;
  std::mutex mutex_;
  bool logged_ = false;
  Clock::time_point lastLine_{};
  std::size_t unwritten_ = 0;
};

}  // namespace waygate::search
