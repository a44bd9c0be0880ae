// How an upstream frames its body never reaches the client as it is: lengths that disagree fail the
// request, a chunked coding wins over a length (which is dropped), and the client sees one framing,
// the server's own.
#include <gtest/gtest.h>

#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

struct FramingCase {
  const char* name;
  const char* answer;  // the upstream's bytes
  int status;
  const char* body;
  const char* contentLength;  // as relayed; "" for none

  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

class UpstreamFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(UpstreamFraming, ReachesTheClientAsOneFramingOfTheServersOwn) {
  const FramingCase& c = GetParam();
  testing::ServiceFixture service;
  fakes::FakeHttpServer origin;
  origin.fallback([&](const FakeRequest&) {
    FakeResponse response;
    response.raw = c.answer;
    return response;
  });
  testing::RawConnection client(service.port());
  client.send(testing::getRequest("/api/proxy/" + origin.url("/x"), "Accept-Encoding: gzip\r\n"));
  auto answer = client.read();
  EXPECT_EQ(answer.status, c.status);
  EXPECT_EQ(answer.body, c.body);
  const auto* lengths = answer.headers.values("Content-Length");
  EXPECT_EQ(lengths ? lengths->size() : 0u, *c.contentLength == '\0' ? 0u : 1u);
  EXPECT_EQ(answer.headers.get("Content-Length"), c.contentLength);
  EXPECT_FALSE(answer.headers.contains("Content-Length") && answer.chunked);
  EXPECT_TRUE(answer.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpstreamFraming,
    ::testing::Values(
        FramingCase{"RepeatedEqualLengths",
                    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 200,
                    "hello", "5"},
        FramingCase{"ChunkedOverALength",
                    "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "5\r\nhello\r\n0\r\n\r\n",
                    200, "hello", ""},
        FramingCase{"ALengthAfterChunked",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\ncontent-length: 99\r\n\r\n"
                    "5\r\nhello\r\n0\r\n\r\n",
                    200, "hello", ""}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST(UpstreamFramingError, ConflictingLengthsAreTheErrorObject) {
  testing::ServiceFixture service;
  fakes::FakeHttpServer origin;
  origin.fallback([](const FakeRequest&) {
    FakeResponse response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello..";
    return response;
  });
  auto answer =
      testing::rawExchange(service.port(), testing::getRequest("/api/proxy/" + origin.url("/x")));
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body,
            R"({"error":"Get \")" + origin.url("/x") +
                R"(\": http: message cannot contain multiple Content-Length headers"})");
}

}  // namespace
}  // namespace waygate::proxy
