// A loop's access log writes the lines of one turn of the loop with one write, each turn's at the
// end of that turn, and what is left when it goes. The descriptor is a packet socket, so that each
// write arrives as a message of its own.
#include "http/loop_access_log.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <string>
#include <vector>

namespace waygate::http {
namespace {

class LoopAccessLogTest : public ::testing::Test {
 protected:
  LoopAccessLogTest() {
    std::array<int, 2> ends{};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends.data()), 0);
    writer_ = ends[0];
    reader_ = ends[1];
  }
  ~LoopAccessLogTest() override {
    close(writer_);
    close(reader_);
  }
  LoopAccessLogTest(const LoopAccessLogTest&) = delete;
  LoopAccessLogTest& operator=(const LoopAccessLogTest&) = delete;

  // Every write so far, one message each.
  std::vector<std::string> writes() const {
    std::vector<std::string> messages;
    std::array<char, 4096> message{};
    for (;;) {
      const ssize_t size = recv(reader_, message.data(), message.size(), MSG_DONTWAIT);
      if (size <= 0) {
        return messages;
      }
      messages.emplace_back(message.data(), static_cast<std::size_t>(size));
    }
  }

  static void logLine(LoopAccessLog& log, const std::string& line) {
    log.buffer() += line;
    log.written();
  }

  boost::asio::io_context io_;
  int writer_ = -1;
  int reader_ = -1;
};

TEST_F(LoopAccessLogTest, TheLinesOfOneTurnGoOutInOneWriteAtItsEnd) {
  LoopAccessLog log(io_.get_executor(), writer_);
  for (const char* line : {"a\n", "b\n", "c\n"}) {
    boost::asio::post(io_, [&log, line] { logLine(log, line); });
  }
  io_.run();
  EXPECT_EQ(writes(), std::vector<std::string>{"a\nb\nc\n"});
}

TEST_F(LoopAccessLogTest, AQuietLoopWritesEachLineInItsOwnTurn) {
  LoopAccessLog log(io_.get_executor(), writer_);
  logLine(log, "first\n");
  EXPECT_TRUE(writes().empty());  // not before the turn ends
  io_.run();
  EXPECT_EQ(writes(), std::vector<std::string>{"first\n"});
  io_.restart();
  logLine(log, "second\n");
  io_.run();
  EXPECT_EQ(writes(), std::vector<std::string>{"second\n"});
}

TEST_F(LoopAccessLogTest, WhatIsLeftGoesOutWhenTheLogGoes) {
  {
    LoopAccessLog log(io_.get_executor(), writer_);
    logLine(log, "last\n");
  }
  EXPECT_EQ(writes(), std::vector<std::string>{"last\n"});
}

}  // namespace
}  // namespace waygate::http
