// What goes on the wire: the request line, the headers the client adds, removes or computes,
// and the body framing.
#include <gmock/gmock.h>

#include <boost/asio/steady_timer.hpp>

#include "body_readers.hpp"
#include "client/request_head.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::ElementsAre;

class RequestWriting : public ClientFixture {
 protected:
  RequestWriting() {
    dns_.setAddresses("origin.test", {"127.0.0.1"});
    origin_.fallback([](const FakeRequest&) { return FakeResponse::text(200, "ok"); });
  }

  // The request as the origin got it.
  FakeRequest sent(UpstreamRequest request) {
    auto fetched = fetch(client_, std::move(request));
    EXPECT_TRUE(fetched.ok()) << fetched.error();
    return origin_.lastRequest();
  }

  std::vector<std::string> headerNames(const FakeRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
      names.push_back(name);
    }
    return names;
  }

  FakeHttpServer origin_;
  HttpClient client_ = client();
};

TEST_F(RequestWriting, APlainGet) {
  UpstreamRequest request;
  request.url = origin_.url("/path/a%20b?q=1&r=%E4%BD%A0#fragment", "origin.test");
  FakeRequest got = sent(std::move(request));
  EXPECT_EQ(got.requestLine, "GET /path/a%20b?q=1&r=%E4%BD%A0 HTTP/1.1");
  EXPECT_THAT(headerNames(got), ElementsAre("Host", "User-Agent", "Accept-Encoding"));
  EXPECT_EQ(got.header("Host"), "origin.test:" + std::to_string(origin_.port()));
  EXPECT_EQ(got.header("User-Agent"), "waygate/" WAYGATE_VERSION);
  EXPECT_EQ(got.header("Accept-Encoding"), "gzip");
}

TEST_F(RequestWriting, CallerHeadersGoOutInOrderWithHopByHopOnes) {
  UpstreamRequest request;
  request.url = origin_.url("/", "origin.test");
  request.headers.add("X-First", "1");
  request.headers.add("Host", "spoofed.test");
  request.headers.add("Cookie", "a=1");
  request.headers.add("Accept", "text/html");
  request.headers.add("Te", "trailers");
  request.headers.add("Keep-Alive", "timeout=5");
  request.headers.add("Accept-Encoding", "br");
  request.headers.add("Content-Length", "12345");
  request.headers.add("User-Agent", "Mozilla/5.0 (X11)");
  request.headers.add("X-Multi", "one");
  request.headers.add("X-Multi", "two");
  FakeRequest got = sent(std::move(request));
  EXPECT_THAT(headerNames(got),
              ElementsAre("Host", "User-Agent", "X-First", "Cookie", "Accept", "Te", "Keep-Alive",
                          "Accept-Encoding", "X-Multi", "X-Multi"));
  EXPECT_EQ(got.header("Host"), "origin.test:" + std::to_string(origin_.port()));
  EXPECT_EQ(got.header("User-Agent"), "Mozilla/5.0 (X11)");
  EXPECT_EQ(got.header("Accept-Encoding"), "br");
  EXPECT_THAT(got.headerValues("X-Multi"), ElementsAre("one", "two"));
}

TEST_F(RequestWriting, AnEmptyUserAgentSendsNone) {
  UpstreamRequest request;
  request.url = origin_.url("/", "origin.test");
  request.headers.add("User-Agent", "");
  EXPECT_FALSE(sent(std::move(request)).hasHeader("User-Agent"));
}

TEST_F(RequestWriting, CredentialsInTheUrlBecomeBasicAuthorization) {
  UpstreamRequest request;
  request.url = origin_.url("/", "us%3Aer:p%40ss@origin.test");
  FakeRequest got = sent(std::move(request));
  EXPECT_EQ(got.header("Authorization"), basicAuthorization("us:er", "p@ss"));
  UpstreamRequest own;
  own.url = origin_.url("/", "user:pass@origin.test");
  own.headers.add("Authorization", "Bearer token");
  EXPECT_EQ(sent(std::move(own)).header("Authorization"), "Bearer token");
}

struct FramingCase {
  const char* name;
  const char* method;
  int body;  // 0 none, 1 in memory, 2 streamed with length, 3 streamed without length
  const char* contentLength;  // "" for none
  const char* transferEncoding;

  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

class BodyFraming : public RequestWriting, public testing::WithParamInterface<FramingCase> {};

TEST_P(BodyFraming, FollowsTheMethodAndWhatIsKnownOfTheBody) {
  const FramingCase& c = GetParam();
  const std::string payload = fakes::patternBytes(0, 70'000);
  PieceReader reader(payload);
  UpstreamRequest request;
  request.method = c.method;
  request.url = origin_.url("/upload", "origin.test");
  if (c.body == 1) {
    request.body = payload;
  } else if (c.body >= 2) {
    request.bodyStream = &reader;
    if (c.body == 2) {
      request.bodyLength = payload.size();
    }
  }
  FakeRequest got = sent(std::move(request));
  EXPECT_EQ(got.method, c.method);
  EXPECT_EQ(got.header("Content-Length"), c.contentLength);
  EXPECT_EQ(got.header("Transfer-Encoding"), c.transferEncoding);
  EXPECT_EQ(got.body, c.body == 0 ? "" : payload);
  EXPECT_FALSE(got.hasHeader("Expect"));
  EXPECT_FALSE(got.hasHeader("Content-Type"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BodyFraming,
    testing::Values(FramingCase{"GetWithout", "GET", 0, "", ""},
                    FramingCase{"HeadWithout", "HEAD", 0, "", ""},
                    FramingCase{"DeleteWithout", "DELETE", 0, "0", ""},
                    FramingCase{"PostWithout", "POST", 0, "0", ""},
                    FramingCase{"PostInMemory", "POST", 1, "70000", ""},
                    FramingCase{"PutStreamedWithLength", "PUT", 2, "70000", ""},
                    FramingCase{"PatchStreamedChunked", "PATCH", 3, "", "chunked"}),
    [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST_F(RequestWriting, AnExpectationTheCallerSetIsKept) {
  UpstreamRequest request;
  request.method = "PUT";
  request.url = origin_.url("/", "origin.test");
  request.headers.add("Expect", "100-continue");
  request.body = "payload";
  FakeRequest got = sent(std::move(request));
  EXPECT_EQ(got.header("Expect"), "100-continue");
  EXPECT_EQ(got.body, "payload");
}

TEST_F(RequestWriting, ALargeStreamedBodyArrivesByteExact) {
  const std::string payload = fakes::patternBytes(12345, 16 << 20);
  for (bool knownLength : {true, false}) {
    PieceReader reader(payload, 200'000);
    UpstreamRequest request;
    request.method = "POST";
    request.url = origin_.url("/big", "origin.test");
    request.bodyStream = &reader;
    if (knownLength) {
      request.bodyLength = payload.size();
    }
    FakeRequest got = sent(std::move(request));
    EXPECT_EQ(got.body.size(), payload.size());
    EXPECT_TRUE(got.body == payload) << "known length " << knownLength;
  }
}

TEST_F(RequestWriting, ABodyThatFailsOrLiesAboutItsLengthFailsTheRequest) {
  PieceReader broken(std::string(50'000, 'x'), 1000, "client went away", 20'000);
  UpstreamRequest request;
  request.method = "POST";
  request.url = origin_.url("/", "origin.test");
  request.bodyStream = &broken;
  auto failed = fetch(client_, std::move(request));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Post \"" + origin_.url("/", "origin.test") + "\": client went away");

  PieceReader shorter(std::string(100, 'x'));
  UpstreamRequest lying;
  lying.method = "PUT";
  lying.url = origin_.url("/", "origin.test");
  lying.bodyStream = &shorter;
  lying.bodyLength = 200;
  auto short_ = fetch(client_, std::move(lying));
  ASSERT_FALSE(short_.ok());
  EXPECT_EQ(short_.error(), "Put \"" + origin_.url("/", "origin.test") +
                                "\": http: ContentLength=200 with Body length 100");
}

TEST_F(RequestWriting, AnIdleConnectionIsClosedAfterTheIdleTimeOut) {
  Transport transport = createBaseTransport(dialer());
  transport.idleTimeout = std::chrono::seconds(1);
  HttpClient quick(std::move(transport));
  UpstreamRequest request;
  request.url = origin_.url("/", "origin.test");
  ASSERT_TRUE(fetch(quick, std::move(request)).ok());
  EXPECT_EQ(origin_.openConnections(), 1u);  // kept for the next request
  auto idle = [](boost::asio::io_context& io) -> boost::asio::awaitable<void> {
    boost::asio::steady_timer wait(io);
    for (int i = 0; i < 40; ++i) {  // the loop stays quiet meanwhile
      wait.expires_after(std::chrono::milliseconds(100));
      co_await wait.async_wait(boost::asio::use_awaitable);
    }
  };
  fakes::runAwaitable(io_, idle(io_));
  EXPECT_EQ(origin_.openConnections(), 0u);
}

TEST_F(RequestWriting, ConnectionsAreReused) {
  for (int i = 0; i < 3; ++i) {
    UpstreamRequest request;
    request.url = origin_.url("/again", "origin.test");
    sent(std::move(request));
  }
  EXPECT_EQ(origin_.requestCount(), 3u);
  EXPECT_EQ(origin_.connections(), 1u);
}

}  // namespace
}  // namespace waygate::client
