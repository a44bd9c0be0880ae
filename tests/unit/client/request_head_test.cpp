#include "client/request_head.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "client/request_url.hpp"

namespace waygate::client {
namespace {

using testing::ElementsAre;

struct HeadOptions {
  bool hasBody = false;
  std::optional<std::uint64_t> bodyLength;
  bool absoluteForm = false;
  std::string_view proxyAuthorization;
};

// The head's lines without their CRLF; the last one is the empty line that ends the head.
Result<std::vector<std::string>> linesFor(const char* method, const char* url,
                                          const HeaderMap& headers, HeadOptions options = {}) {
  auto parsed = parseUrl(url);
  std::string head;
  auto written =
      writeRequestHead({method, *parsed, headers, "waygate/test", options.hasBody,
                        options.bodyLength, options.absoluteForm, options.proxyAuthorization},
                       head);
  if (!written) {
    return Error{written.error()};
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < head.size();) {
    const auto end = head.find("\r\n", at);
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(RequestHead, ABareGet) {
  auto lines = linesFor("GET", "http://a.test/p%20q?x=1#frag", {});
  ASSERT_TRUE(lines.ok());
  EXPECT_THAT(*lines, ElementsAre("GET /p%20q?x=1 HTTP/1.1", "Host: a.test",
                                  "User-Agent: waygate/test", "Accept-Encoding: gzip", ""));
  EXPECT_EQ(linesFor("GET", "http://[::1]:8080", {})->front(), "GET / HTTP/1.1");
  EXPECT_EQ((*linesFor("GET", "http://[::1]:8080", {}))[1], "Host: [::1]:8080");
}

TEST(RequestHead, CallerHeadersInOrderComputedOnesLeftOut) {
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
  headers.add("Expect", "100-continue");
  headers.add("Proxy-Authorization", "Basic eA==");
  auto lines = linesFor("PUT", "http://a.test:81/", headers, {true, 5});
  ASSERT_TRUE(lines.ok());
  EXPECT_THAT(*lines, ElementsAre("PUT / HTTP/1.1", "Host: a.test:81", "User-Agent: waygate/test",
                                  "Content-Length: 5", "X-First: 1", "Set-Me: a", "Set-Me: b",
                                  "Connection: keep-alive", "Te: trailers", "Expect: 100-continue",
                                  "Proxy-Authorization: Basic eA==", "Accept-Encoding: gzip", ""));
}

TEST(RequestHead, UserAgentFromTheCallerOrNone) {
  HeaderMap own;
  own.add("User-Agent", "Mozilla/5.0");
  own.add("User-Agent", "second");
  EXPECT_EQ((*linesFor("GET", "http://a.test/", own))[2], "User-Agent: Mozilla/5.0");
  HeaderMap empty;
  empty.add("User-Agent", "");
  auto lines = linesFor("GET", "http://a.test/", empty);
  ASSERT_TRUE(lines.ok());
  EXPECT_THAT(*lines, testing::Not(testing::Contains(testing::StartsWith("User-Agent"))));
}

struct FramingCase {
  const char* method;
  bool hasBody;
  std::optional<std::uint64_t> length;
  const char* framing;  // the line after User-Agent, or "" when the head has none

  friend void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.method << (c.hasBody ? " with body" : "");
  }
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, FollowsTheMethodAndWhatIsKnownOfTheBody) {
  const FramingCase& c = GetParam();
  HeaderMap headers;
  headers.add("Accept-Encoding", "br");  // keeps the line after the framing predictable
  auto lines = linesFor(c.method, "http://a.test/", headers, {c.hasBody, c.length});
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ((*lines)[3], *c.framing == '\0' ? "Accept-Encoding: br" : c.framing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    testing::Values(FramingCase{"GET", false, {}, ""}, FramingCase{"HEAD", false, {}, ""},
                    FramingCase{"DELETE", false, {}, "Content-Length: 0"},
                    FramingCase{"POST", false, {}, "Content-Length: 0"},
                    FramingCase{"POST", true, 7, "Content-Length: 7"},
                    FramingCase{"PATCH", true, {}, "Transfer-Encoding: chunked"},
                    FramingCase{"GET", true, {}, "Transfer-Encoding: chunked"}));

TEST(RequestHead, ToAnHttpProxyTheWholeUrlAndItsCredentials) {
  auto lines = linesFor("GET", "http://user:pw@a.test:8080/x?q=1", {},
                        {false, {}, true, "Basic cHJveHk6cHc="});
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(lines->front(), "GET http://a.test:8080/x?q=1 HTTP/1.1");
  EXPECT_EQ((*lines)[lines->size() - 2], "Proxy-Authorization: Basic cHJveHk6cHc=");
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

TEST(RequestHead, BasicAuthorizationFromTheUrlUnlessGiven) {
  auto lines = linesFor("GET", "http://us%40er:p%3Ass@a.test/", {});
  EXPECT_THAT(*lines, testing::Contains("Authorization: " + basicAuthorization("us@er", "p:ss")));
  EXPECT_EQ(basicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  HeaderMap given;
  given.add("Authorization", "Bearer x");
  EXPECT_THAT(*linesFor("GET", "http://u:p@a.test/", given),
              testing::Not(testing::Contains(testing::StartsWith("Authorization: Basic"))));
}

TEST(RequestHead, RejectsFieldsThatWouldBreakTheRequest) {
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
