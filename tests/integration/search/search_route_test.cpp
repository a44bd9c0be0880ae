// GET / end to end: the real server, the real client, a fake preview host on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakes/fake_http.hpp"
#include "search/channel_page_url.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::search {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::getRequest;
using testing::rawExchange;

std::string readPage(const std::string& name) {
  std::ifstream file(std::string(WAYGATE_TEST_DATA) + "/search/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The films page read with pictures off and on (see tests/data/search/channel_page.html),
// as JSON strings: "&" is written as \u0026.
const std::string kFilmsJson =
    R"("films$$$https://pan.quark.cn/s/a1b2c3d4e5f6$$新版 New Cut##)"
    R"(https://cloud.189.cn/t/AbCdEfGhIjKl（访问码：k3v9）$$新版 New Cut##)"
    R"(https://drive.uc.cn/s/uc77aa88?public=1$$ ##https://123pan.com/s/Ab-12cD?提取码:z9z9$$ ##)"
    R"(https://115.com/s/sw3abcd?password=x7y8#$$沙丘 Dune 🏜##)"
    R"(https://pan.baidu.com/s/1q2w3e4r\u0026pwd=k9m2$$沙丘 Dune 🏜##)"
    R"(https://pan.baidu.com/s/1AbC-dEf?pwd=x9y8$$旧版 Old Cut")";

class SearchRoute : public ::testing::Test {
 protected:
  SearchRoute() {
    const std::string films = readPage("channel_page.html");
    fixture.preview.route("/s/films", [films](const FakeRequest& request) {
      // Compressed when the client asks for it, as the real host does.
      return request.header("Accept-Encoding") == "gzip" ? FakeResponse::gzip(films)
                                                         : FakeResponse::text(200, films);
    });
    fixture.preview.route("/s/empty", [page = readPage("no_messages.html")](const FakeRequest&) {
      return FakeResponse::text(200, page);
    });
    fixture.preview.route("/s/ghost",
                          [page = readPage("channel_not_found.html")](const FakeRequest&) {
                            return FakeResponse::text(200, page);
                          });
    fixture.preview.route("/s/busy",
                          [page = readPage("too_many_requests.html")](const FakeRequest&) {
                            return FakeResponse::text(200, page);
                          });
    fixture.preview.route("/s/limited",
                          [](const FakeRequest&) { return FakeResponse::text(429, "slow down"); });
    fixture.preview.route("/s/cut", [](const FakeRequest&) {
      FakeResponse response;
      response.generatedBytes = 1 << 20;
      response.resetAfter = 64 * 1024;
      return response;
    });
    fixture.preview.route("/s/gone", [](const FakeRequest&) {
      FakeResponse response;
      response.hangUp = true;
      return response;
    });
  }

  testing::RawResponse search(const std::string& query) {
    return rawExchange(fixture.port(), getRequest("/?" + query));
  }

  testing::ServiceFixture fixture;
};

TEST_F(SearchRoute, MissingParametersAre400WithTheErrorObject) {
  const std::pair<std::string, std::string> cases[] = {
      {"channelUsername=films", "Missing 'keyword' or 'channelUsername' parameter"},
      {"keyword=dune", "Missing 'keyword' or 'channelUsername' parameter"},
      {"keyword=%20&channelUsername=films", "Missing 'keyword' or 'channelUsername' parameter"},
      {"keyword=dune&channelUsername=%20%09", "Missing 'keyword' or 'channelUsername' parameter"},
      {"keyword=dune&channelUsername=,,%20,",
       "No valid channel usernames provided in 'channelUsername' parameter"},
  };
  for (const auto& [query, error] : cases) {
    auto response = search(query);
    EXPECT_EQ(response.status, 400) << query;
    EXPECT_EQ(response.body, R"({"error":")" + error + "\"}\n") << query;
    EXPECT_EQ(response.headers.get("Content-Type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(fixture.preview.requestCount(), 0u);
}

TEST_F(SearchRoute, OneSearchIsBoundedInChannelsAndKeywordBeforeAnythingIsFetched) {
  std::string threeByteCharacters;  // 171 characters, 513 bytes
  for (int i = 0; i < 171; ++i) {
    threeByteCharacters += "%E6%B2%99";
  }
  std::string channels;
  for (int i = 0; i < 101; ++i) {
    channels += "c" + std::to_string(i) + ",";
  }
  const std::pair<std::string, std::string> refused[] = {
      {"keyword=" + std::string(513, 'k') + "&channelUsername=films",
       "'keyword' is longer than 512 bytes"},
      {"keyword=" + threeByteCharacters + "&channelUsername=films",
       "'keyword' is longer than 512 bytes"},
      {"keyword=dune&channelUsername=" + channels,
       "'channelUsername' names more than 100 "
       "distinct channels"},
  };
  for (const auto& [query, error] : refused) {
    auto response = search(query);
    EXPECT_EQ(response.status, 400) << error;
    EXPECT_EQ(response.body, R"({"error":")" + error + "\"}\n");
  }
  EXPECT_EQ(fixture.preview.requestCount(), 0u);
  EXPECT_TRUE(fixture.logMessages().empty());

  // At the limits, duplicates aside, the search runs: one fetch per distinct name.
  std::string hundred;
  for (int i = 0; i < 100; ++i) {
    hundred += "c" + std::to_string(i) + ",c" + std::to_string(i) + ",";
  }
  auto response = search("keyword=%20" + std::string(512, 'k') + "%20&channelUsername=" + hundred);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(fixture.preview.requestCount(), 100u);
}

// A keyword and channel names that try to write a line of their own, or to steer the terminal,
// into the program log: every line that quotes them shows them escaped.
TEST_F(SearchRoute, OutsideTextInLogLinesIsEscaped) {
  const std::string forged = "%0A2026/01/01%2000:00:00%20main.cpp:91:%20FAKE-LINE%1B[2J";
  const std::string shown = R"(\n2026/01/01 00:00:00 main.cpp:91: FAKE-LINE\x1b[2J)";
  search("keyword=x" + forged + "&channelUsername=films,empty,nobody" + forged);
  const auto log = fixture.logMessages();
  const std::string expected[] = {
      "开始搜索关键词 'x" + shown + "'，频道: films, empty, nobody" + shown + "，pic=false",
      "频道 films: 从 ",
      "频道 empty 中没有找到关键词 'x" + shown + "' 的消息",
      "频道 nobody" + shown + " 搜索出错: HTTP请求失败: 404 404 Not Found",
  };
  for (const std::string& line : expected) {
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& message) {
      return message.starts_with(line);
    })) << line;
  }
  for (const std::string& message : log) {
    EXPECT_EQ(message.find_first_of("\n\r\x1b"), std::string::npos) << message;
  }
}

TEST_F(SearchRoute, ResultsFollowTheRequestedOrderWithDuplicatesAndFailuresAsEmpty) {
  auto response = search("keyword=dune&channelUsername=films,,ghost,%20films%20,empty,limited");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(response.body,
            R"({"results":[)" + kFilmsJson + R"(,"",)" + kFilmsJson + R"(,"empty$$$",""]})" + "\n");
  std::vector<std::string> paths;
  for (const auto& request : fixture.preview.requests()) {
    paths.push_back(request.path());
  }
  std::sort(paths.begin(), paths.end());
  // A name given twice is fetched once; each of its positions gets the result.
  EXPECT_EQ(paths, (std::vector<std::string>{"/s/empty", "/s/films", "/s/ghost", "/s/limited"}));
  auto log = fixture.logMessages();
  EXPECT_EQ(log.front(),
            "开始搜索关键词 'dune'，频道: films, ghost, films, empty, limited，pic=false");
  EXPECT_EQ(log.back(), "搜索完成，在 3 个频道中找到结果");
  EXPECT_NE(
      std::find(log.begin(), log.end(), "频道 ghost 搜索出错: 频道 'ghost' 未找到或为私有频道"),
      log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "频道 limited 搜索出错: HTTP请求失败: 429 429 Too Many Requests"),
            log.end());
}

TEST_F(SearchRoute, EveryChannelFailingStillAnswers200) {
  auto response = search("keyword=dune&channelUsername=busy,gone,nobody,cut");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "{\"results\":[\"\",\"\",\"\",\"\"]}\n");
  auto log = fixture.logMessages();
  EXPECT_EQ(log.back(), "搜索完成，在 0 个频道中找到结果");
  auto has = [&](std::string_view prefix) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  };
  EXPECT_TRUE(has("频道 busy 搜索出错: 频道 'busy' 请求过于频繁，请稍后重试"));
  EXPECT_TRUE(
      has("频道 gone 搜索出错: 请求失败: Get \"" + fixture.preview.url("/s/gone?q=dune") + "\": "));
  EXPECT_TRUE(has("频道 nobody 搜索出错: HTTP请求失败: 404 404 Not Found"));
  EXPECT_TRUE(has("频道 cut 搜索出错: 解析HTML失败: "));
}

TEST_F(SearchRoute, PicturesOnlyForExactlyTrue) {
  for (std::string pic : {"True", "1", "true%20", "yes"}) {
    auto response = search("keyword=dune&channelUsername=films&pic=" + pic);
    EXPECT_EQ(response.body, R"({"results":[)" + kFilmsJson + "]}\n") << pic;
  }
  auto response = search("keyword=dune&channelUsername=films&pic=true&pic=false");
  EXPECT_NE(response.body.find("x9y8@https://cdn.example/old.jpg$$旧版 Old Cut"), std::string::npos)
      << response.body;
  EXPECT_NE(response.body.find(R"(a1b2c3d4e5f6@ $$新版 New Cut)"), std::string::npos);
}

TEST_F(SearchRoute, PageRequestCarriesTheEscapedKeywordAndTheFixedUserAgent) {
  search("keyword=%20%E6%B2%99%E4%B8%98+2%26more%20&channelUsername=films");
  auto request = fixture.preview.lastRequest();
  EXPECT_EQ(request.target, "/s/films?q=%E6%B2%99%E4%B8%98+2%26more");
  EXPECT_EQ(request.header("User-Agent"), kPreviewUserAgent);
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(fixture.logMessages().front(), "开始搜索关键词 '沙丘 2&more'，频道: films，pic=false");
}

TEST_F(SearchRoute, ManyChannelsRunConcurrentlyOnOneWorker) {
  std::string names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "slow" + std::to_string(i);
    fixture.preview.route("/s/" + name, [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(200, "<html><body>nothing</body></html>");
      response.delay = std::chrono::milliseconds(300);
      return response;
    });
    names += (i == 0 ? "" : ",") + name;
  }
  auto started = std::chrono::steady_clock::now();
  auto response = search("keyword=k&channelUsername=" + names);
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(fixture.preview.requestCount(), 40u);
  // One after another they would take 12 s; together, about one delay.
  EXPECT_LT(elapsed, std::chrono::seconds(6));
}

}  // namespace
}  // namespace waygate::search
