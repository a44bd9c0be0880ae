#include "dns/dns_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace waygate::dns {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class DNSCacheTest : public testing::Test {
 protected:
  DNSCache::Clock::time_point now_ = DNSCache::Clock::time_point(1'700'000'000s);
  DNSCache::Now clock_ = [this] { return now_; };
};

TEST_F(DNSCacheTest, KeepsAnAnswerForOneHourIncludingTheLastInstant) {
  DNSCache cache(clock_);
  cache.Set("origin.test", {"192.0.2.1", "2001:db8::1"});
  now_ += 59min;
  EXPECT_EQ(cache.Get("origin.test"), std::make_pair(Strings{"192.0.2.1", "2001:db8::1"}, true));
  now_ += 1min;  // exactly the expiry: still there
  EXPECT_TRUE(cache.Get("origin.test").second);
  now_ += 1ns;  // strictly later: gone, and removed
  EXPECT_EQ(cache.Get("origin.test"), std::make_pair(Strings{}, false));
  EXPECT_EQ(cache.size(), 0u);
}

// A long answer keeps its first few addresses, in order: only the first is dialed, and the cache's
// memory stays bounded per entry.
TEST_F(DNSCacheTest, KeepsAHandfulOfAddressesPerHost) {
  DNSCache cache(clock_);
  Strings many;
  for (int i = 1; i <= 40; ++i) {
    many.push_back("192.0.2." + std::to_string(i));
  }
  cache.Set("many.test", many);
  const Strings kept(many.begin(), many.begin() + DNSCache::kAddressesKept);
  EXPECT_EQ(cache.Get("many.test"), std::make_pair(kept, true));
}

TEST_F(DNSCacheTest, AnEmptyAnswerIsAnAnswer) {
  DNSCache cache(clock_);
  EXPECT_FALSE(cache.Get("empty.test").second);
  cache.Set("empty.test", {});
  EXPECT_EQ(cache.Get("empty.test"), std::make_pair(Strings{}, true));
}

TEST_F(DNSCacheTest, ASetReplacesTheAnswerAndRestartsTheHour) {
  DNSCache cache(clock_);
  cache.Set("origin.test", {"192.0.2.1"});
  now_ += 50min;
  cache.Set("origin.test", {"192.0.2.2"});
  now_ += 50min;
  EXPECT_EQ(cache.Get("origin.test"), std::make_pair(Strings{"192.0.2.2"}, true));
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(DNSCacheTest, PastItsCapacityExpiredEntriesGoFirst) {
  DNSCache cache(clock_, 3);
  cache.Set("old-1.test", {"192.0.2.1"});
  cache.Set("old-2.test", {"192.0.2.2"});
  now_ += 2h;
  cache.Set("fresh.test", {"192.0.2.3"});
  cache.Set("new.test", {"192.0.2.4"});  // full: both expired entries are swept
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.Get("fresh.test").second);
  EXPECT_TRUE(cache.Get("new.test").second);
}

TEST_F(DNSCacheTest, PastItsCapacityTheSoonestExpiringEntryMakesRoom) {
  DNSCache cache(clock_, 2);
  cache.Set("first.test", {"192.0.2.1"});
  now_ += 1min;
  cache.Set("second.test", {"192.0.2.2"});
  now_ += 1min;
  cache.Set("third.test", {"192.0.2.3"});
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.Get("first.test").second);
  EXPECT_TRUE(cache.Get("second.test").second);
  EXPECT_TRUE(cache.Get("third.test").second);
  cache.Set("third.test", {"192.0.2.4"});  // a replacement needs no room
  EXPECT_TRUE(cache.Get("second.test").second);
}

}  // namespace
}  // namespace waygate::dns
