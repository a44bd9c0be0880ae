/*
 * Checks how a log line is laid out and what reaches the sink when logLine is called. The first
 * case formats a fixed time directly; the others share a fixture whose sink collects the lines,
 * and examine the call site, the escaping of arguments and calls from several threads.
 */
#include "base/logger.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>

namespace waygate {
namespace {

TEST(LogLine, PrefixesLocalTimeAndCallSite) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024/03.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 8;
  t.tm_min = 9;
  t.tm_sec = 10;
  EXPECT_EQ(formatLogLine(t, "/src/search/channel.cpp", 42, "频道 a: 从 1 条消息中找到 0 个链接"),
            "2024/03/05 08:09:10 channel.cpp:42: 频道 a: 从 1 条消息中找到 0 个链接\n");
  // A message that brings its own line feed gets no second one.
  EXPECT_EQ(formatLogLine(t, "main.cpp", 7, "ends in a line feed\n"),
            "2024/03/05 08:09:10 main.cpp:7: ends in a line feed\n");
}

class CapturedLog : public ::testing::Test {
 protected:
  CapturedLog() {
    setLogSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // The sink captures `this`, so it is replaced before mutex_ and lines_ are destroyed.
  ~CapturedLog() override { setLogSink({}); }

  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(CapturedLog, NamesTheFileAndLineOfTheCall) {
  // Must stay directly above the logLine call, whose line number it works out.
  const unsigned line = __LINE__ + 1;
  logLine("开始搜索关键词 '{}'，频道: {}，pic={}", "k", "a, b", true);
  ASSERT_EQ(lines_.size(), 1u);
  // The time of the call varies, so only its shape is matched; group 1 is the line number, group 2
  // the message.
  std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} logger_test\.cpp:(\d+): (.*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines_[0], m, shape)) << lines_[0];
  EXPECT_EQ(m[1].str(), std::to_string(line));
  EXPECT_EQ(m[2].str(), "开始搜索关键词 'k'，频道: a, b，pic=true");
}

TEST_F(CapturedLog, TextArgumentsCannotEndTheLineOrSteerTheTerminal) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"x\n2026/01/01 00:00:00 main.cpp:91: FAKE-LINE\x1b[2J",
       R"(x\n2026/01/01 00:00:00 main.cpp:91: FAKE-LINE\x1b[2J)"},
      {"a\r\nb\tc\x7f\x01", R"(a\r\nb\tc\x7f\x01)"},
      {"\xc2\x9b"
       "31m",
       R"(\u009b31m)"},  // the one-character CSI of C1
      {"\xff\xfe ok", R"(\xff\xfe ok)"},
      {"沙丘 Dune 🏜 \\ \"q\" 'k'", "沙丘 Dune 🏜 \\ \"q\" 'k'"},  // printable text stays
  };
  for (const Case& c : cases) {
    lines_.clear();
    // The same text goes in as three string types, and each has to come out escaped alike.
    logLine("频道 {} 搜索出错: {} ({})", c.text, std::string_view(c.text), c.text.c_str());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].ends_with(": 频道 " + c.written + " 搜索出错: " + c.written + " (" +
                                    c.written + ")\n"))
        << lines_[0];
  }
  lines_.clear();
  // Escaping comes before padding: the line feed becomes two characters, so a width of 4 adds two
  // spaces, not three.
  logLine("{} 个频道，pic={}，{:>4}", 3, true, std::string("\n"));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_TRUE(lines_[0].ends_with(": 3 个频道，pic=true，  \\n\n")) << lines_[0];
}

TEST_F(CapturedLog, LinesFromManyThreadsStayWhole) {
  std::vector<std::thread> threads;
  const std::string payload(3000, 'x');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        logLine("{} {}", t, payload);
      }
    });
  }
  // Joined first because the checks below read lines_ without the lock.
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_EQ(lines_.size(), 200u);
  for (const auto& line : lines_) {
    EXPECT_TRUE(line.ends_with(payload + "\n"));
  }
}

}  // namespace
}  // namespace waygate
