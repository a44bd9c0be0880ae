// The search route when channel tasks misbehave: a fetch that throws, fetches that all fail before
// anything is awaited, a name given several times. The route runs on the real server with its
// channel pages coming from a fetch function of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <mutex>
#include <stdexcept>

#include "base/logger.hpp"
#include "search/search_handler.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"
#include "support/test_server.hpp"

namespace waygate::search {
namespace {

namespace asio = boost::asio;

class SearchFaults : public ::testing::Test {
 protected:
  SearchFaults() {
    setLogSink([this](std::string_view line) {
      const auto message = line.find(": ", line.find(' ', line.find(' ') + 1));
      std::lock_guard lock(mutex_);
      log_.emplace_back(line.substr(message + 2, line.size() - message - 3));
    });
  }
  ~SearchFaults() override {
    server_.reset();
    setLogSink({});
  }

  void serve(ChannelPages::Fetch fetch) {
    pages_ = std::make_shared<ChannelPages>(std::move(fetch));
    http::Router router;
    router.get("/", "search", [pages = pages_](http::Context& context) {
      return HandleTgSearchRoute(context, *pages);
    });
    server_ = std::make_unique<testing::TestServer>(std::move(router));
  }

  testing::RawResponse search(const std::string& query) {
    return testing::rawExchange(server_->port(), testing::getRequest("/?" + query));
  }

  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }

  long logged(const std::string& line) const {
    auto lines = log();
    return std::count(lines.begin(), lines.end(), line);
  }

  std::shared_ptr<ChannelPages> pages_;
  std::unique_ptr<testing::TestServer> server_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

ChannelPage onePage() {
  return ChannelPage{1, {{"https://pan.quark.cn/s/abc", " ", "T"}}};
}

// "boom" throws before its first wait, "late" after one; "ok" has a page.
asio::awaitable<Result<ChannelPage>> throwingFetch(std::string channel, std::string /*keyword*/) {
  if (channel == "late") {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
  if (channel != "ok") {
    throw std::runtime_error("parser exploded on " + channel);
  }
  co_return onePage();
}

TEST_F(SearchFaults, AChannelWhoseTaskThrowsFailsAloneAndIsLogged) {
  serve(&throwingFetch);
  auto response = search("keyword=k&channelUsername=boom,ok,late,boom");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"results":["","ok$$$https://pan.quark.cn/s/abc$$T","",""]})"
                           "\n");
  EXPECT_EQ(logged("频道 boom 搜索出错: parser exploded on boom"), 2);
  EXPECT_EQ(logged("频道 late 搜索出错: parser exploded on late"), 1);
  EXPECT_EQ(log().back(), "搜索完成，在 1 个频道中找到结果");
}

asio::awaitable<Result<ChannelPage>> refusingFetch(std::string channel, std::string /*keyword*/) {
  co_return Error{"refused " + channel};
}

// Every task ends before the handler starts to wait for them: the wait still ends.
TEST_F(SearchFaults, EveryChannelFailingAtOnceStillAnswers) {
  serve(&refusingFetch);
  auto response = search("keyword=k&channelUsername=a,b,a,c");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"results":["","","",""]})"
                           "\n");
  EXPECT_EQ(logged("频道 a 搜索出错: refused a"), 2);
  EXPECT_EQ(logged("频道 c 搜索出错: refused c"), 1);
  EXPECT_EQ(log().back(), "搜索完成，在 0 个频道中找到结果");
}

// The same on the production fetch: a preview address that makes no URL fails every channel
// before any request is sent.
TEST(SearchFaultsOfTheService, AnUnusablePreviewAddressFailsEveryChannelAtOnce) {
  testing::ServiceFixture fixture(
      [](service::Config& config) { config.previewBaseUrl = "http://[bad"; });
  auto response =
      testing::rawExchange(fixture.port(), testing::getRequest("/?keyword=k&channelUsername=a,b"));
  EXPECT_EQ(response.body, R"({"results":["",""]})"
                           "\n");
  auto lines = fixture.logMessages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find(" 搜索出错: 创建请求失败: ") != std::string::npos;
                          }),
            2);
  EXPECT_EQ(fixture.preview.requestCount(), 0u);
}

// A name given several times is fetched once; every position gets the result and the log line
// it would have had alone.
TEST_F(SearchFaults, ANameGivenSeveralTimesIsFetchedOnce) {
  static std::mutex fetchesMutex;
  static std::map<std::string, int> fetches;
  fetches.clear();
  serve([](std::string channel, std::string /*keyword*/) -> asio::awaitable<Result<ChannelPage>> {
    {
      std::lock_guard lock(fetchesMutex);
      ++fetches[channel];
    }
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_return onePage();
  });
  auto response = search("keyword=k&channelUsername=a,b,a,a&pic=true");
  EXPECT_EQ(response.body, R"({"results":["a$$$https://pan.quark.cn/s/abc@ $$T",)"
                           R"("b$$$https://pan.quark.cn/s/abc@ $$T",)"
                           R"("a$$$https://pan.quark.cn/s/abc@ $$T",)"
                           R"("a$$$https://pan.quark.cn/s/abc@ $$T"]})"
                           "\n");
  std::lock_guard lock(fetchesMutex);
  EXPECT_EQ(fetches, (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
  EXPECT_EQ(logged("频道 a: 从 1 条消息中找到 1 个链接"), 3);
  EXPECT_EQ(logged("频道 b: 从 1 条消息中找到 1 个链接"), 1);
}

}  // namespace
}  // namespace waygate::search
