/*
 * Checks the layout of a log line and its delivery to a replaceable sink, including calls from
 * several threads.
 */
#include "shell/logger.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>

namespace waygate {
namespace {

TEST(LogLine, PrefixesLocalTimeAndCallSite) {
  // std::tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 8;
  t.tm_min = 9;
  t.tm_sec = 10;
  EXPECT_EQ(formatLogLine(t, "/src/search/channel.cpp", 42, "频道 a: 从 1 条消息中找到 0 个链接"),
            "2024/03/05 08:09:10 channel.cpp:42: 频道 a: 从 1 条消息中找到 0 个链接\n");
  // Text that already ends in a line feed does not get a second one.
  EXPECT_EQ(formatLogLine(t, "main.cpp", 7, "ends in a line feed\n"),
            "2024/03/05 08:09:10 main.cpp:7: ends in a line feed\n");
}

class CapturedLog : public ::testing::Test {
 protected:
  CapturedLog() {
    setLogSink([this](std::string_view line) {
      // The threaded test logs from four threads at once, so the vector is guarded here whether or
      // not the logger serialises its calls.
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // The sink captures this, so it is removed before the mutex and the vector are destroyed.
  ~CapturedLog() override { setLogSink({}); }

  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(CapturedLog, NamesTheFileAndLineOfTheCall) {
  // Must stay directly above the logLine call, whose line number it predicts.
  const unsigned line = __LINE__ + 1;
  logLine("开始搜索关键词 '{}'，频道: {}，pic={}", "k", "a, b", true);
  ASSERT_EQ(lines_.size(), 1u);
  std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} logger_test\.cpp:(\d+): (.*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines_[0], m, shape)) << lines_[0];
  EXPECT_EQ(m[1].str(), std::to_string(line));
  EXPECT_EQ(m[2].str(), "开始搜索关键词 'k'，频道: a, b，pic=true");
}

TEST_F(CapturedLog, LinesFromManyThreadsStayWhole) {
  std::vector<std::thread> threads;
  const std::string payload(3000, 'x');
  for (int t = 0; t < 4; ++t) {
    // The index t is copied because the loop goes on changing it; payload can be shared by
    // reference since the threads are joined before it goes away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        logLine("{} {}", t, payload);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Four threads with 50 lines each. After the joins nothing else writes, so reading without the
  // lock is fine.
  ASSERT_EQ(lines_.size(), 200u);
  for (const auto& line : lines_) {
    EXPECT_TRUE(line.ends_with(payload + "\n"));
  }
}

}  // namespace
}  // namespace waygate
