// Channel pages shared between searches, end to end on the real server (two worker loops) with a
// fake preview host: fetches in flight at once are made once, and with a time to live the page
// is kept in memory. Without one, every search fetches as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::search {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

const std::string kPage =
    "<html><body><div class=tgme_widget_message_wrap>"
    "<div class=tgme_widget_message_photo_wrap "
    "style=\"background-image:url('https://cdn.example/p.jpg')\"></div>"
    "<div class=tgme_widget_message_text>名称：Dune 描述：x https://pan.quark.cn/s/abc123</div>"
    "</div></body></html>";
const std::string kWithoutPictures =
    R"({"results":["films$$$https://pan.quark.cn/s/abc123$$Dune"]})"
    "\n";
const std::string kWithPictures =
    R"({"results":["films$$$https://pan.quark.cn/s/abc123@https://cdn.example/p.jpg$$Dune"]})"
    "\n";

std::string query(bool pictures, const std::string& keyword = "dune") {
  return "/?keyword=" + keyword + "&channelUsername=films" + (pictures ? "&pic=true" : "");
}

long countLines(const std::vector<std::string>& log, std::string_view prefix) {
  return std::count_if(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

class PageSharing : public ::testing::Test {
 protected:
  static constexpr int kSearches = 6;

  // The preview host answers only once every search has started, so that they all overlap the
  // one fetch.
  void answerWhenAllStarted(FakeResponse response) {
    fixture.preview.route("/s/films", [this, response](const FakeRequest&) {
      for (int i = 0; i < 1000 && countLines(fixture.logMessages(), "开始搜索") < kSearches; ++i) {
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(100ms);  // the last one reaches its wait
      return response;
    });
  }

  // kSearches searches at once, every other one with pictures, over as many connections (which
  // the server spreads over its loops).
  std::vector<testing::RawResponse> searchAtOnce() {
    std::vector<testing::RawResponse> answers(kSearches);
    std::vector<std::thread> clients;
    for (int i = 0; i < kSearches; ++i) {
      clients.emplace_back([this, i, &answers] {
        answers[i] = testing::rawExchange(fixture.port(), testing::getRequest(query(i % 2 == 1)));
      });
    }
    for (std::thread& client : clients) {
      client.join();
    }
    return answers;
  }

  testing::ServiceFixture fixture;
};

TEST_F(PageSharing, ConcurrentSearchesOfOnePageMakeOneFetchAndEachBuildsItsOwnAnswer) {
  answerWhenAllStarted(FakeResponse::text(200, kPage));
  std::vector<testing::RawResponse> answers = searchAtOnce();
  EXPECT_EQ(fixture.preview.requestCount(), 1u);
  for (int i = 0; i < kSearches; ++i) {
    EXPECT_EQ(answers[i].status, 200) << i;
    EXPECT_EQ(answers[i].body, i % 2 == 1 ? kWithPictures : kWithoutPictures) << i;
  }
  auto log = fixture.logMessages();
  EXPECT_EQ(countLines(log, "频道 films: 从 1 条消息中找到 1 个链接"), kSearches);
}

TEST_F(PageSharing, AFailedSharedFetchFailsEverySearchWithItsError) {
  answerWhenAllStarted(FakeResponse::text(429, "slow down"));
  std::vector<testing::RawResponse> answers = searchAtOnce();
  EXPECT_EQ(fixture.preview.requestCount(), 1u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.body, R"({"results":[""]})"
                           "\n");
  }
  auto log = fixture.logMessages();
  EXPECT_EQ(countLines(log, "频道 films 搜索出错: HTTP请求失败: 429 429 Too Many Requests"),
            kSearches);
  EXPECT_EQ(countLines(log, "搜索完成，在 0 个频道中找到结果"), kSearches);
}

// Without a time to live nothing is kept: searches one after another fetch one after another.
TEST_F(PageSharing, WithoutACacheEverySearchFetches) {
  fixture.preview.route("/s/films",
                        [](const FakeRequest&) { return FakeResponse::text(200, kPage); });
  EXPECT_EQ(testing::rawExchange(fixture.port(), testing::getRequest(query(false))).body,
            kWithoutPictures);
  EXPECT_EQ(testing::rawExchange(fixture.port(), testing::getRequest(query(true))).body,
            kWithPictures);
  EXPECT_EQ(fixture.preview.requestCount(), 2u);
}

TEST(PageMemoryCaching, KeepsPagesNotFailuresForItsTimeToLive) {
  testing::ServiceFixture fixture([](service::Config& config) { config.searchCacheTtl = 10min; });
  fixture.preview.route("/s/films",
                        [](const FakeRequest&) { return FakeResponse::text(200, kPage); });
  fixture.preview.route("/s/limited",
                        [](const FakeRequest&) { return FakeResponse::text(429, "slow down"); });
  auto search = [&](const std::string& target) {
    return testing::rawExchange(fixture.port(), testing::getRequest(target)).body;
  };
  EXPECT_EQ(search(query(false)), kWithoutPictures);
  EXPECT_EQ(search(query(true)), kWithPictures);
  EXPECT_EQ(search(query(false)), kWithoutPictures);
  EXPECT_EQ(fixture.preview.requestCount(), 1u);
  // Another keyword is another page.
  EXPECT_EQ(search(query(false, "dune2")),
            R"({"results":["films$$$https://pan.quark.cn/s/abc123$$Dune"]})"
            "\n");
  EXPECT_EQ(fixture.preview.requestCount(), 2u);
  // A failure is fetched again every time.
  search("/?keyword=k&channelUsername=limited");
  search("/?keyword=k&channelUsername=limited");
  EXPECT_EQ(fixture.preview.requestCount(), 4u);

  auto log = fixture.logMessages();
  EXPECT_EQ(log.front(), "搜索缓存: 内存，每页保留 600 秒，上限 64 MiB");
  // Each search logs its channel as if it had fetched the page.
  EXPECT_EQ(countLines(log, "频道 films: 从 1 条消息中找到 1 个链接"), 4);
}

}  // namespace
}  // namespace waygate::search
