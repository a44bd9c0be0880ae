#include "client/error_text.hpp"

#include <gtest/gtest.h>

namespace waygate::client {
namespace {

TEST(ErrorText, MethodWordUrlInQuotesAndCause) {
  EXPECT_EQ(requestError("GET", "http://a.test/", "EOF"), "Get \"http://a.test/\": EOF");
  EXPECT_EQ(requestError("pOsT", "http://a.test/\"q\"", "x"),
            "Post \"http://a.test/\\\"q\\\"\": x");
  EXPECT_EQ(methodWord(""), "Get");
  EXPECT_EQ(methodWord("PROPFIND"), "Propfind");
}

}  // namespace
}  // namespace waygate::client
