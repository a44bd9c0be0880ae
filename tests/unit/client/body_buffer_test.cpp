#include "client/body_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate::client {
namespace {

TEST(BodyBuffer, TakesWholeChunksOrNothing) {
  BodyBuffer buffer(10);
  EXPECT_TRUE(buffer.offer("abcdef"));
  EXPECT_FALSE(buffer.offer("ghijk"));  // 11 > 10: refused whole
  EXPECT_EQ(buffer.size(), 6u);
  EXPECT_TRUE(buffer.offer("ghij"));
  EXPECT_FALSE(buffer.offer("k"));
  EXPECT_EQ(buffer.take(), "abcdefghij");
  EXPECT_TRUE(buffer.empty());
}

TEST(BodyBuffer, AnEmptyBufferTakesAnOversizedChunkSoNothingStalls) {
  BodyBuffer buffer(4);
  EXPECT_TRUE(buffer.offer("0123456789"));
  EXPECT_FALSE(buffer.offer("x"));
  EXPECT_EQ(buffer.take(), "0123456789");
}

TEST(BodyBuffer, WhatWasTakenSurvivesLaterOffers) {
  BodyBuffer buffer(8);
  ASSERT_TRUE(buffer.offer("first"));
  std::string_view taken = buffer.take();
  ASSERT_TRUE(buffer.offer("second!!"));
  EXPECT_EQ(taken, "first");
  EXPECT_EQ(buffer.take(), "second!!");
  EXPECT_EQ(buffer.take(), "");
}

}  // namespace
}  // namespace waygate::client
