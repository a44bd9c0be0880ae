/*
 * Exercises PageMemoryCache on a clock that the tests move by hand, so expiry is checked to the
 * nanosecond without sleeping. The tests store pages of chosen size under string keys, then look
 * them up to see what expiry, replacement and the byte limit have left. Comparing the returned
 * pointers shows that the cache hands back the very page it was given.
 */
#include "search/page_memory_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace waygate::search {
namespace {

using namespace std::chrono_literals;

// The title's length is what steers memoryBytes(), and so which pages fit together in a cache.
std::shared_ptr<const ChannelPage> pageOf(std::size_t titleBytes, std::size_t messages = 1) {
  auto page = std::make_shared<ChannelPage>();
  page->messageCount = messages;
  page->entries.push_back({"https://pan.quark.cn/s/x", " ", std::string(titleBytes, 't')});
  return page;
}

class PageMemoryCacheTest : public testing::Test {
 protected:
  PageMemoryCache::Clock::time_point now_ = PageMemoryCache::Clock::time_point(1'000'000s);
  // Reads now_ afresh on each call, so adding to now_ ages the pages in a cache already built.
  PageMemoryCache::Now clock_ = [this] { return now_; };
};

TEST_F(PageMemoryCacheTest, KeepsAPageForItsTimeToLiveAndNotAnInstantLonger) {
  PageMemoryCache cache(90s, PageMemoryCache::kDefaultCapacity, clock_);
  auto page = pageOf(10);
  cache.store("/s/films?q=dune", page);
  EXPECT_EQ(cache.find("/s/films?q=dune"), page);
  EXPECT_EQ(cache.find("/s/films?q=Dune"), nullptr);
  // This lookup succeeds but must not extend the page's life: one nanosecond later, at exactly
  // 90s, it is gone.
  now_ += 90s - 1ns;
  EXPECT_EQ(cache.find("/s/films?q=dune"), page);
  now_ += 1ns;
  EXPECT_EQ(cache.find("/s/films?q=dune"), nullptr);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST_F(PageMemoryCacheTest, StoringAgainReplacesThePageAndRestartsItsTime) {
  PageMemoryCache cache(60s, PageMemoryCache::kDefaultCapacity, clock_);
  cache.store("k", pageOf(10, 1));
  now_ += 50s;
  auto newer = pageOf(1000, 2);
  cache.store("k", newer);
  // 100s after the first store, past the 60s limit, but only 50s after the second.
  now_ += 50s;
  EXPECT_EQ(cache.find("k"), newer);
  EXPECT_EQ(cache.size(), 1u);
  // An entry costs its key's length (1 for "k"), its page's bytes and a fixed 128; the replaced
  // page no longer counts.
  EXPECT_EQ(cache.bytes(), 1u + newer->memoryBytes() + 128);
}

// Room for two of these pages: a third pushes out the one used least recently, a lookup counting
// as a use.
TEST_F(PageMemoryCacheTest, BeyondItsBytesTheLeastRecentlyUsedGoFirst) {
  // The same sum for one entry. The limit is two and a half of these, so two fit and a third
  // forces one out.
  const std::size_t entryBytes = 1 + pageOf(4000)->memoryBytes() + 128;
  PageMemoryCache cache(1h, 2 * entryBytes + entryBytes / 2, clock_);
  cache.store("a", pageOf(4000));
  cache.store("b", pageOf(4000));
  ASSERT_NE(cache.find("a"), nullptr);  // b is now the least recently used
  cache.store("c", pageOf(4000));
  EXPECT_NE(cache.find("a"), nullptr);
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_NE(cache.find("c"), nullptr);
  EXPECT_LE(cache.bytes(), 2 * entryBytes + entryBytes / 2);

  // A large page makes room for itself by evicting as many as it takes.
  cache.store("big", pageOf(9000));
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_EQ(cache.find("c"), nullptr);
  EXPECT_NE(cache.find("big"), nullptr);
}

TEST_F(PageMemoryCacheTest, APageLargerThanTheWholeCacheIsNotKept) {
  PageMemoryCache cache(1h, 4096, clock_);
  cache.store("small", pageOf(10));
  cache.store("huge", pageOf(10'000));
  // The page's title alone exceeds the 4096 bytes. Refusing it must not evict what was there, so
  // "small" survives.
  EXPECT_EQ(cache.find("huge"), nullptr);
  EXPECT_NE(cache.find("small"), nullptr);
}

}  // namespace
}  // namespace waygate::search
