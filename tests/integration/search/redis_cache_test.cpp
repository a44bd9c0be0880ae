// The page cache on Redis, against a real redis-server that each test starts on loopback: two
// service instances share a page, the time to live ends it, and a server that dies, freezes,
// holds foreign values or refuses the password never costs a search more than the cache's short
// budget, nor puts the password in the log.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fakes/fake_connect_proxy.hpp"
#include "fakes/fake_http.hpp"
#include "redis/redis_endpoint.hpp"
#include "support/process.hpp"
#include "support/raw_http.hpp"
#include "support/redis_server.hpp"
#include "support/service_fixture.hpp"

namespace waygate::search {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPage =
    "<html><body><div class=tgme_widget_message_wrap>"
    "<div class=tgme_widget_message_photo_wrap "
    "style=\"background-image:url('https://cdn.example/p.jpg')\"></div>"
    "<div class=tgme_widget_message_text>名称：Dune 描述：x https://pan.quark.cn/s/abc123</div>"
    "</div></body></html>";

std::string answerFor(const std::string& channel, bool pictures) {
  return R"({"results":[")" + channel + "$$$https://pan.quark.cn/s/abc123" +
         (pictures ? "@https://cdn.example/p.jpg" : "") + "$$Dune\"]}\n";
}

std::string keyOf(const std::string& channel, const std::string& keyword) {
  return "waygate:page:1:/s/" + channel + "?q=" + keyword;
}

// Waits (bounded) until `check` holds.
template <typename Check>
bool eventually(Check check, std::chrono::milliseconds limit = 5s) {
  for (auto deadline = Clock::now() + limit; Clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    if (check()) {
      return true;
    }
  }
  return check();
}

// A service instance that keeps its pages in `url` for `ttl`; its preview host serves every
// channel the same page.
std::unique_ptr<testing::ServiceFixture> instance(const std::string& url,
                                                  std::chrono::milliseconds ttl = 10min) {
  auto fixture = std::make_unique<testing::ServiceFixture>([&](service::Config& config) {
    config.searchCacheTtl = ttl;
    config.redis = *redis::RedisEndpoint::parse(url);
  });
  fixture->preview.fallback([](const FakeRequest&) { return FakeResponse::text(200, kPage); });
  return fixture;
}

std::string search(const testing::ServiceFixture& fixture, const std::string& channel,
                   const std::string& keyword = "dune", bool pictures = false) {
  return testing::rawExchange(fixture.port(), testing::getRequest("/?keyword=" + keyword +
                                                                  "&channelUsername=" + channel +
                                                                  (pictures ? "&pic=true" : "")))
      .body;
}

long countLines(const std::vector<std::string>& log, std::string_view part) {
  return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  });
}

TEST(RedisPageCache, TwoInstancesShareAPageTheFirstOneFetched) {
  testing::RedisServer redis({"--requirepass", "s3cret"});
  ASSERT_TRUE(redis.ready());
  auto first = instance(redis.url(":s3cret@", "/3"));
  auto second = instance(redis.url(":s3cret@", "/3"));

  EXPECT_EQ(search(*first, "films"), answerFor("films", false));
  EXPECT_EQ(first->preview.requestCount(), 1u);
  // The write is not waited for by the search.
  ASSERT_TRUE(eventually([&] {
    return redis.command({"EXISTS", keyOf("films", "dune")}, "s3cret", 3) == "1";
  }));
  EXPECT_EQ(redis.command({"DBSIZE"}, "s3cret"), "0");  // database 3 only

  EXPECT_EQ(search(*second, "films", "dune", true), answerFor("films", true));
  EXPECT_EQ(second->preview.requestCount(), 0u);
  EXPECT_EQ(first->preview.requestCount(), 1u);
  EXPECT_EQ(countLines(second->logMessages(), "搜索缓存出错"), 0);
}

TEST(RedisPageCache, APageGoesWithItsTimeToLive) {
  testing::RedisServer redis;
  ASSERT_TRUE(redis.ready());
  auto service = instance(redis.url(), 300ms);
  const std::string key = keyOf("films", "dune");

  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  ASSERT_TRUE(eventually([&] { return redis.command({"EXISTS", key}) == "1"; }));
  const long ttl = std::stol(redis.command({"PTTL", key}));
  EXPECT_GT(ttl, 0);
  EXPECT_LE(ttl, 300);
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  EXPECT_EQ(service->preview.requestCount(), 1u);

  ASSERT_TRUE(eventually([&] { return redis.command({"EXISTS", key}) == "0"; }));
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  EXPECT_EQ(service->preview.requestCount(), 2u);
}

// A value that is not a page of ours is a miss: the page is fetched and stored over it.
TEST(RedisPageCache, AForeignValueIsAMiss) {
  testing::RedisServer redis;
  ASSERT_TRUE(redis.ready());
  auto service = instance(redis.url());
  const std::string key = keyOf("films", "dune");
  for (const std::string foreign : {std::string("{\"json\":true}"), std::string("WGP\x01\x05", 5),
                                    std::string("WGP\x01\x01\x7f\x7f", 7)}) {
    ASSERT_EQ(redis.command({"SET", key, foreign}), "OK");
    EXPECT_EQ(search(*service, "films"), answerFor("films", false));
    ASSERT_TRUE(eventually([&] { return redis.command({"GET", key}) != foreign; }));
  }
  EXPECT_EQ(service->preview.requestCount(), 3u);
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  EXPECT_EQ(service->preview.requestCount(), 3u);
  EXPECT_EQ(countLines(service->logMessages(), "holds no channel page of this version"), 1);
}

// Searches that each need a new page, timed: with the server gone or frozen each still answers
// well within a second (the fetch from loopback takes milliseconds; the cache may add its budget).
void expectPromptAnswers(const testing::ServiceFixture& service, const std::string& keyword,
                         int searches) {
  for (int i = 0; i < searches; ++i) {
    const auto started = Clock::now();
    EXPECT_EQ(search(service, "films", keyword + std::to_string(i)), answerFor("films", false));
    EXPECT_LT(Clock::now() - started, 1s) << i;
  }
}

TEST(RedisPageCache, AServerThatDiesCostsNoSearchAndIsLoggedOnce) {
  testing::RedisServer redis({"--requirepass", "s3cret"});
  ASSERT_TRUE(redis.ready());
  auto service = instance(redis.url("app:s3cret@"));
  ASSERT_EQ(redis.command({"ACL", "SETUSER", "app", "on", ">s3cret", "~*", "+@all"}, "s3cret"),
            "OK");
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  ASSERT_TRUE(eventually([&] {
    return redis.command({"EXISTS", keyOf("films", "dune")}, "s3cret") == "1";
  }));

  redis.kill();
  expectPromptAnswers(*service, "gone", 6);
  EXPECT_EQ(service->preview.requestCount(), 7u);
  auto log = service->logMessages();
  EXPECT_EQ(countLines(log, "搜索缓存出错"), 1);
  EXPECT_EQ(countLines(log, "redis://***:***@127.0.0.1:"), 2);  // start-up line, failure line
  EXPECT_EQ(countLines(log, "s3cret"), 0);
}

TEST(RedisPageCache, AFrozenServerCostsASearchNoMoreThanTheBudget) {
  testing::RedisServer redis;
  ASSERT_TRUE(redis.ready());
  auto service = instance(redis.url());
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));  // connected on the way

  redis.pause();
  expectPromptAnswers(*service, "frozen", 6);
  EXPECT_EQ(service->preview.requestCount(), 7u);
  EXPECT_EQ(countLines(service->logMessages(), "搜索缓存出错"), 1);
  redis.resume();
}

TEST(RedisPageCache, AWrongPasswordIsLoggedWithoutIt) {
  testing::RedisServer redis({"--requirepass", "right-one"});
  ASSERT_TRUE(redis.ready());
  auto service = instance(redis.url(":wrong-one@"));
  expectPromptAnswers(*service, "refused", 3);
  EXPECT_EQ(service->preview.requestCount(), 3u);
  auto log = service->logMessages();
  EXPECT_EQ(countLines(log, "搜索缓存出错"), 1);
  EXPECT_EQ(countLines(log, "AUTH: WRONGPASS"), 1);
  EXPECT_EQ(countLines(log, "wrong-one"), 0);
  EXPECT_EQ(redis.command({"DBSIZE"}, "right-one"), "0");
}

// The host name of the URL is looked up on the worker loop's own resolver: here pointed at the
// test's DNS server, where production follows the system's resolver configuration.
TEST(RedisPageCache, AHostNameIsLookedUpOnTheLoopsResolver) {
  testing::RedisServer redis;
  ASSERT_TRUE(redis.ready());
  auto service = instance(fmt::format("redis://cache.test:{}/0", redis.port()));
  service->dns.setAddresses("cache.test", {"127.0.0.1"});
  // The first searches may find the connection still being made (and log that once), and fetch
  // the page themselves.
  ASSERT_TRUE(eventually([&] {
    EXPECT_EQ(search(*service, "films"), answerFor("films", false));
    return redis.command({"EXISTS", keyOf("films", "dune")}) == "1";
  }));
  EXPECT_GE(service->dns.queries("cache.test"), 1);
}

// Stopping never waits for a lookup of the Redis host, which goes with the loop: here the DNS
// server never answers, which would keep the lookup waiting for its time-outs.
TEST(RedisPageCache, StoppingDoesNotWaitForALookupOfTheHost) {
  auto service = instance("redis://cache.test:6379/0");
  service->dns.setMode(fakes::FakeDnsServer::Mode::silent);
  EXPECT_EQ(search(*service, "films"), answerFor("films", false));
  ASSERT_TRUE(eventually([&] { return service->dns.queries("cache.test") > 0; }));
  const auto started = Clock::now();
  service.reset();
  EXPECT_LT(Clock::now() - started, 2s);
}

// The service binary: the variables turn the cache on, and a Redis server that goes away while
// the service writes to it does not end the process (no SIGPIPE). Its channel pages go to an
// upstream proxy of the test that refuses every tunnel, so no search leaves loopback.
TEST(RedisPageCache, TheServiceOutlivesItsRedisServer) {
  testing::RedisServer redis;
  ASSERT_TRUE(redis.ready());
  fakes::FakeConnectProxy proxy;
  proxy.refuseTunnels(403);
  const unsigned short port = testing::freePort();
  testing::ChildProcess child(
      {WAYGATE_BINARY, "-port", std::to_string(port), "-proxy", proxy.url()},
      {{"WAYGATE_SEARCH_CACHE_TTL", "1m"}, {"WAYGATE_REDIS_URL", redis.url()}});
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  auto ask = [&](int i) {
    return testing::rawExchange(
        port, testing::getRequest("/?keyword=k" + std::to_string(i) + "&channelUsername=films"));
  };
  EXPECT_EQ(ask(0).body, R"({"results":[""]})"
                         "\n");
  EXPECT_NE(redis.command({"INFO", "commandstats"}).find("cmdstat_get:calls=1,"),
            std::string::npos);

  redis.kill();
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ask(i).status, 200) << i;
  }
  EXPECT_EQ(::kill(child.pid(), 0), 0);
  auto result = child.stop();
  EXPECT_NE(result.err.find(
                fmt::format("搜索缓存: redis://127.0.0.1:{}/0，每页保留 60 秒\n", redis.port())),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("搜索缓存出错，改为直接获取页面: redis://127.0.0.1:"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace waygate::search
