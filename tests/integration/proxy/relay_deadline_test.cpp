// How long the web proxy relays a body: a plain relay for as long as it keeps moving (the
// client's time-out then measures the upstream's silence), a rewritten playlist within the
// time-out as a whole. A cut answer is logged. The service runs with a 1-second time-out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

constexpr std::size_t kPiece = 1000;

class RelayDeadline : public ::testing::Test {
 protected:
  struct Timed {
    testing::RawResponse response;
    std::chrono::steady_clock::duration elapsed;
  };

  Timed get(const std::string& target) {
    const auto start = std::chrono::steady_clock::now();
    auto response = testing::rawExchange(fixture.port(), testing::getRequest(target));
    return {std::move(response), std::chrono::steady_clock::now() - start};
  }

  // The program log's lines about cut answers.
  std::vector<std::string> cutLines() const {
    std::vector<std::string> lines = fixture.logMessages();
    std::erase_if(lines,
                  [](const std::string& line) { return !line.starts_with("代理响应被截断"); });
    return lines;
  }

  testing::ServiceFixture fixture{[](service::Config& config) { config.outboundTimeout = 1s; }};
  fakes::FakeHttpServer origin;
};

TEST_F(RelayDeadline, ABodyThatKeepsMovingArrivesWhole) {
  origin.route("/download", [](const FakeRequest&) {
    // 25 pieces 100 ms apart: 2.5 s, more than twice the time-out
    return FakeResponse::trickle(25, kPiece, 100ms);
  });
  Timed timed = get("/api/proxy/" + origin.url("/download"));
  EXPECT_EQ(timed.response.status, 200);
  EXPECT_TRUE(timed.response.complete);
  EXPECT_EQ(timed.response.body.size(), 25 * kPiece);
  EXPECT_TRUE(timed.response.body == fakes::patternBytes(0, 25 * kPiece));
  EXPECT_GE(timed.elapsed, 2s);
  EXPECT_TRUE(cutLines().empty());
}

TEST_F(RelayDeadline, ABodyThatStopsIsCutOneTimeOutAfterItsLastByte) {
  origin.route("/stall", [](const FakeRequest&) {
    // 3 pieces 300 ms apart, then silence with the connection open
    FakeResponse response = FakeResponse::trickle(25, kPiece, 300ms);
    response.stallAfter = 3 * kPiece;
    return response;
  });
  const std::string port = std::to_string(origin.port());
  Timed timed = get("/api/proxy/http://user:secret@127.0.0.1:" + port + "/stall");
  EXPECT_EQ(timed.response.status, 200);
  EXPECT_FALSE(timed.response.complete);
  EXPECT_EQ(timed.response.body.size(), 3 * kPiece);
  // The third piece left at about 0.6 s: the cut comes about 1 s after it, not 1 s after the start.
  EXPECT_GE(timed.elapsed, 1400ms);
  EXPECT_LT(timed.elapsed, 3s);
  const std::vector<std::string> lines = cutLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(
      "代理响应被截断（上游 1 秒没有发送数据）: http://user:***@127.0.0.1:" + port + "/stall: "))
      << lines[0];
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
}

TEST_F(RelayDeadline, ARewrittenPlaylistStaysWithinTheTimeOut) {
  origin.route("/live.m3u8", [](const FakeRequest&) {
    FakeResponse response;  // a playlist that streams a line every 100 ms for 4 s
    response.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    response.generatedBytes = 40 * 8;
    response.writeSize = 8;
    response.writeDelay = 100ms;
    response.generator = [](std::uint64_t, std::size_t size) {
      return std::string("seg.ts\n").substr(0, size).append(size > 7 ? "\n" : "");
    };
    return response;
  });
  Timed timed = get("/api/proxy/m3u8/" + origin.url("/live.m3u8"));
  EXPECT_EQ(timed.response.status, 200);
  EXPECT_FALSE(timed.response.complete);
  EXPECT_NE(timed.response.body.find(origin.url("/seg.ts")), std::string::npos);
  EXPECT_GE(timed.elapsed, 900ms);
  EXPECT_LT(timed.elapsed, 2500ms);
  const std::vector<std::string> lines = cutLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("代理响应被截断（超过 1 秒时限）: " + origin.url("/live.m3u8")))
      << lines[0];
}

}  // namespace
}  // namespace waygate::proxy
