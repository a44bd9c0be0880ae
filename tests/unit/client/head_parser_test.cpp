#include "client/head_parser.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace waygate::client {
namespace {

ResponseHead parse(std::initializer_list<std::string_view> lines) {
  HeadParser parser;
  for (std::string_view line : lines) {
    parser.line(line);
  }
  EXPECT_TRUE(parser.complete());
  return parser.take();
}

TEST(HeadParser, StatusTextAsReceivedAndFieldsInOrder) {
  ResponseHead head = parse({"HTTP/1.1 404 Not  Found \r\n", "Set-Cookie: a=1\r\n",
                             "content-type:  text/plain \r\n", "Set-Cookie: b=2\r\n", "\r\n"});
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.statusText, "404 Not  Found ");
  EXPECT_EQ(*head.headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(head.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(head.headers.begin()->name, "Set-Cookie");
}

TEST(HeadParser, SkipsInterimHeadsAndJoinsFoldedLines) {
  ResponseHead head = parse({"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200\r\n",
                             "X-Long: first\r\n", "  second\r\n", "\r\n"});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.statusText, "200");
  EXPECT_EQ(head.headers.get("X-Long"), "first second");
}

TEST(HeadParser, IgnoresWhatFollowsTheHead) {
  HeadParser parser;
  EXPECT_FALSE(parser.line("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(parser.line("\r\n"));
  EXPECT_TRUE(parser.line("X-Trailer: late\r\n"));
  EXPECT_FALSE(parser.take().headers.contains("X-Trailer"));
}

}  // namespace
}  // namespace waygate::client
