/*
 * Checks that repeated cache failures are logged at most once per interval, and that the next line
 * written tells how many were dropped.
 */
#include "search/cache_failure_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logger.hpp"

namespace waygate::search {
namespace {

using namespace std::chrono_literals;

TEST(CacheFailureLog, WritesOneLinePerIntervalAndCountsTheRest) {
  std::vector<std::string> lines;
  setLogSink([&](std::string_view line) { lines.emplace_back(line.substr(line.find(": ") + 2)); });
  // The log reads this variable through the lambda, so the test moves time without sleeping.
  CacheFailureLog::Clock::time_point now{};
  CacheFailureLog log(1min, [&] { return now; });

  log.report("first");
  // These five fall 10 to 50 seconds after the first line and are only counted.
  for (int i = 0; i < 5; ++i) {
    now += 10s;
    log.report("again");
  }
  now += 10s;  // a minute after the first line
  log.report("later");
  // The previous line reset the count, so this one carries no note.
  now += 2min;
  log.report("quiet since");
  // The sink refers to the local vector and must not outlive it.
  setLogSink({});

  EXPECT_EQ(lines, (std::vector<std::string>{
                       "搜索缓存出错，改为直接获取页面: first\n",
                       "搜索缓存出错，改为直接获取页面: later（此前另有 5 次未记录）\n",
                       "搜索缓存出错，改为直接获取页面: quiet since\n",
                   }));
}

}  // namespace
}  // namespace waygate::search
