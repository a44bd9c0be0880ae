#include "client/request_headers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/request_url.hpp"

namespace waygate::client {
namespace {

using testing::ElementsAre;

Result<std::vector<std::string>> linesFor(const char* method, const char* url,
                                          const HeaderMap& headers) {
  auto parsed = parseUrl(url);
  return requestHeaderLines({method, *parsed, headers, "waygate/test"});
}

TEST(RequestHeaders, DefaultsForABareGet) {
  auto lines = linesFor("GET", "http://a.test/", {});
  ASSERT_TRUE(lines.ok());
  EXPECT_THAT(*lines, ElementsAre("User-Agent: waygate/test", "Accept-Encoding: gzip",
                                  "Accept:", "Expect:", "Proxy-Connection:"));
}

TEST(RequestHeaders, CallerHeadersInOrderComputedOnesLeftOut) {
  HeaderMap headers;
  headers.add("X-First", "1");
  headers.add("Host", "spoofed.test");
  headers.add("Set-Me", "a");
  headers.add("Content-Length", "99");
  headers.add("Transfer-Encoding", "chunked");
  headers.add("Trailer", "X");
  headers.add("set-me", "b");
  headers.add("Connection", "keep-alive");
  headers.add("Te", "trailers");
  headers.add("Accept", "text/html");
  headers.add("Expect", "100-continue");
  headers.add("Proxy-Authorization", "Basic eA==");
  headers.add("X-Empty", "");
  auto lines = linesFor("GET", "http://a.test/", headers);
  ASSERT_TRUE(lines.ok());
  EXPECT_THAT(*lines,
              ElementsAre("User-Agent: waygate/test", "X-First: 1", "Set-Me: a", "Set-Me: b",
                          "Connection: keep-alive", "Te: trailers", "Accept: text/html",
                          "Expect: 100-continue", "Proxy-Authorization: Basic eA==", "X-Empty;",
                          "Accept-Encoding: gzip", "Proxy-Connection:"));
}

TEST(RequestHeaders, UserAgentFromTheCallerOrNone) {
  HeaderMap own;
  own.add("User-Agent", "Mozilla/5.0");
  own.add("User-Agent", "second");
  EXPECT_EQ(linesFor("GET", "http://a.test/", own)->front(), "User-Agent: Mozilla/5.0");
  HeaderMap empty;
  empty.add("User-Agent", "");
  auto lines = linesFor("GET", "http://a.test/", empty);
  ASSERT_TRUE(lines.ok());
  for (const std::string& line : *lines) {
    EXPECT_FALSE(line.starts_with("User-Agent")) << line;
  }
}

struct GzipCase {
  const char* method;
  const char* name;  // a header the caller sets, or ""
  const char* value;
  bool adds;

  friend void PrintTo(const GzipCase& c, std::ostream* os) { *os << c.method << " " << c.name; }
};

class GzipRequest : public testing::TestWithParam<GzipCase> {};

TEST_P(GzipRequest, AskedForOnlyWithoutEncodingRangeOrHead) {
  HeaderMap headers;
  if (*GetParam().name != '\0') {
    headers.add(GetParam().name, GetParam().value);
  }
  EXPECT_EQ(addsGzip(GetParam().method, headers), GetParam().adds);
  auto lines = linesFor(GetParam().method, "http://a.test/", headers);
  const bool sent =
      std::find(lines->begin(), lines->end(), "Accept-Encoding: gzip") != lines->end();
  EXPECT_EQ(sent, GetParam().adds || std::string(GetParam().value) == "gzip");
}

INSTANTIATE_TEST_SUITE_P(Table, GzipRequest,
                         testing::Values(GzipCase{"GET", "", "", true},
                                         GzipCase{"POST", "X-Other", "1", true},
                                         GzipCase{"GET", "Accept-Encoding", "br", false},
                                         GzipCase{"GET", "accept-encoding", "gzip", false},
                                         GzipCase{"GET", "Range", "bytes=0-9", false},
                                         GzipCase{"HEAD", "", "", false}));

TEST(RequestHeaders, BasicAuthorizationFromTheUrlUnlessGiven) {
  auto lines = linesFor("GET", "http://us%40er:p%3Ass@a.test/", {});
  EXPECT_THAT(*lines, testing::Contains("Authorization: " + basicAuthorization("us@er", "p:ss")));
  EXPECT_EQ(basicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  HeaderMap given;
  given.add("Authorization", "Bearer x");
  EXPECT_THAT(*linesFor("GET", "http://u:p@a.test/", given),
              testing::Not(testing::Contains(testing::StartsWith("Authorization: Basic"))));
}

TEST(RequestHeaders, RejectsFieldsThatWouldBreakTheRequest) {
  HeaderMap badValue;
  badValue.add("X-Injected", "a\r\nEvil: 1");
  EXPECT_EQ(linesFor("GET", "http://a.test/", badValue).error(),
            "invalid header field value for \"X-Injected\"");
  HeaderMap badName;
  badName.add("Bad Name", "x");
  EXPECT_EQ(linesFor("GET", "http://a.test/", badName).error(),
            "invalid header field name \"Bad Name\"");
}

}  // namespace
}  // namespace waygate::client
