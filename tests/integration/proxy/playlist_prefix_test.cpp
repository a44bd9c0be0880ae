// Playlists rewritten for a browser player: with a prefix set, every entry of a playlist fetched
// through the playlist route comes back as a URL of that route, and fetching it through the
// service reaches exactly the URL the entry stood for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

constexpr std::string_view kPrefix = "/api/proxy/m3u8/";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The value of URI="..." in a tag line.
std::string uriAttribute(const std::string& line) {
  const auto start = line.find("URI=\"") + 5;
  return line.substr(start, line.find('"', start) - start);
}

TEST(PlaylistPrefix, EveryEntryLeadsThroughTheRouteToExactlyItsUrl) {
  fakes::FakeHttpServer origin;
  // Entry as the playlist writes it, and the request target the origin must see for it.
  const struct {
    std::string entry;
    std::string target;
  } cases[] = {
      {"seg1.ts", "/live/seg1.ts"},
      {"a b.ts", "/live/a%20b.ts"},
      {"x%41y%2Fz.ts", "/live/x%41y%2Fz.ts"},
      {"q.ts?token=a/b&s=%2F+1", "/live/q.ts?token=a/b&s=%2F+1"},
      {"frag.ts#t=10", "/live/frag.ts"},
      {"\xD0\xBC\xD0\xB5\xD0\xB4.ts", "/live/%D0%BC%D0%B5%D0%B4.ts"},
      {"../up/./s.ts", "/up/s.ts"},
      {"/abs/x.ts?a=%25", "/abs/x.ts?a=%25"},
      {origin.url("/other/y.ts?z=1"), "/other/y.ts?z=1"},
  };
  std::string playlist = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"key?id=1&k=a b\"\n";
  for (const auto& c : cases) {
    playlist += "#EXTINF:1,\n" + c.entry + "\n";
  }
  playlist += "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://key-1\"\n#EXT-X-ENDLIST\n";
  origin.route("/live/index.m3u8", [&playlist](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, playlist);
    response.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    return response;
  });
  origin.fallback([](const FakeRequest& request) {
    return FakeResponse::text(200, "origin saw " + request.target);
  });
  testing::ServiceFixture service(
      [](service::Config& config) { config.playlistPrefix = std::string(kPrefix); });

  auto answer = testing::rawExchange(
      service.port(), testing::getRequest(std::string(kPrefix) + origin.url("/live/index.m3u8")));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::vector<std::string> lines = linesOf(answer.body);
  ASSERT_EQ(lines.size(), 4 + 2 * std::size(cases)) << answer.body;

  // Each rewritten entry, fetched through the service as a browser would fetch it.
  auto fetched = [&](const std::string& entry) {
    EXPECT_TRUE(entry.starts_with(kPrefix)) << entry;
    EXPECT_EQ(entry.find_first_of("?#", kPrefix.size()), std::string::npos) << entry;
    return testing::rawExchange(service.port(), testing::getRequest(entry)).body;
  };
  EXPECT_EQ(fetched(uriAttribute(lines[1])), "origin saw /live/key?id=1&k=a%20b");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fetched(lines[3 + 2 * i]), "origin saw " + cases[i].target) << cases[i].entry;
  }
  EXPECT_EQ(lines[lines.size() - 2], "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://key-1\"");
}

TEST(PlaylistPrefix, WithoutOneEntriesStayTheOriginsUrls) {
  fakes::FakeHttpServer origin;
  origin.route("/live/index.m3u8", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, "#EXTM3U\nseg1.ts\n");
    response.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    return response;
  });
  testing::ServiceFixture service;
  auto answer = testing::rawExchange(
      service.port(), testing::getRequest(std::string(kPrefix) + origin.url("/live/index.m3u8")));
  EXPECT_EQ(answer.body, "#EXTM3U\n" + origin.url("/live/seg1.ts") + "\n");
}

}  // namespace
}  // namespace waygate::proxy
