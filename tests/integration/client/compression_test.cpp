// The client asks for gzip itself only when the caller named no encoding, and then decodes the
// answer as it is read; otherwise the body passes as received.
#include "base/content_decoder.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

// 5019 bytes, nearly all one repeated letter, so the gzip form is far shorter and the two cannot
// be confused by length.
const std::string kText = "compressible text, " + std::string(5000, 'x');

class Compression : public ClientFixture {
 protected:
  Compression() {
    // gzip whenever the request accepts it, like most servers.
    origin_.fallback([](const FakeRequest& r) {
      return r.header("Accept-Encoding").find("gzip") != std::string::npos
                 ? FakeResponse::gzip(kText)
                 : FakeResponse::text(200, kText);
    });
  }

  Result<Fetched> fetchWith(const char* method, const char* name, const char* value) {
    UpstreamRequest request;
    request.method = method;
    request.url = origin_.url("/text");
    // An empty name adds no header, which leaves the choice of encoding to the client.
    if (*name != '\0') {
      request.headers.add(name, value);
    }
    return fetch(client_, std::move(request));
  }

  FakeHttpServer origin_;
  // The base class is built before this initialiser runs and destroyed after client_, so the cache
  // and DNS fake that client() wires in exist for its whole life.
  HttpClient client_ = client();
};

TEST_F(Compression, AGzipAnswerTheClientAskedForIsDecoded) {
  auto fetched = fetchWith("GET", "", "");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(origin_.lastRequest().header("Accept-Encoding"), "gzip");
  EXPECT_EQ(fetched->body, kText);
  // Both headers describe the compressed bytes, so they would be wrong for the decoded body and
  // must be gone.
  EXPECT_FALSE(fetched->headers.contains("Content-Encoding"));
  EXPECT_FALSE(fetched->headers.contains("Content-Length"));
  EXPECT_EQ(fetched->headers.get("Content-Type"), "text/plain");
}

TEST_F(Compression, AnEncodingTheCallerAskedForPassesAsReceived) {
  auto fetched = fetchWith("GET", "Accept-Encoding", "gzip, deflate, br");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  // Naming gzip by hand is enough to turn decoding off: the caller gets the compressed bytes, with
  // the headers that describe them.
  EXPECT_EQ(fetched->body, fakes::gzipCompress(kText));
  EXPECT_EQ(fetched->headers.get("Content-Encoding"), "gzip");
  EXPECT_EQ(fetched->headers.get("Content-Length"), std::to_string(fetched->body.size()));
}

TEST_F(Compression, NothingIsAskedForWithARangeOrForHead) {
  auto ranged = fetchWith("GET", "Range", "bytes=0-9");
  ASSERT_TRUE(ranged.ok());
  EXPECT_FALSE(origin_.lastRequest().hasHeader("Accept-Encoding"));
  // The origin ignores Range and sends the whole text. A range counts bytes of the encoded form,
  // and a slice of a gzip stream could not be decoded by itself.
  EXPECT_EQ(ranged->body, kText);
  auto head = fetchWith("HEAD", "", "");
  ASSERT_TRUE(head.ok());
  EXPECT_FALSE(origin_.lastRequest().hasHeader("Accept-Encoding"));
  EXPECT_EQ(head->headers.get("Content-Length"), std::to_string(kText.size()));
}

TEST_F(Compression, AHugeExpansionIsDecodedInBoundedSteps) {
  // 67,108,864 zero bytes, which gzip shrinks to a small fraction, so a small amount of input can
  // expand into very large output.
  const std::size_t plainSize = 64 << 20;
  origin_.route("/bomb", [plainSize](const FakeRequest&) {
    return FakeResponse::gzip(std::string(plainSize, '\0'));
  });
  // Captures nothing: a coroutine's parameters live in its frame, while captures would stay in the
  // lambda object. The client is only referenced, and outlives the blocking runAwaitable call.
  auto read = [](const HttpClient& c,
                 std::string url) -> boost::asio::awaitable<Result<std::size_t>> {
    UpstreamRequest request;
    request.url = std::move(url);
    auto response = co_await c.send(std::move(request));
    if (!response) {
      co_return Error{response.error()};
    }
    std::size_t total = 0;
    std::size_t largest = 0;
    while (true) {
      auto chunk = co_await response->body->next();
      if (!chunk) {
        co_return Error{chunk.error()};
      }
      // An empty chunk marks the end of the body; a failure comes back as an error instead.
      if (chunk->empty()) {
        break;
      }
      largest = std::max(largest, chunk->size());
      total += chunk->size();
    }
    // Checked after the whole body is read, and returned as an error so that the test's failure
    // message shows the size.
    if (largest > ContentDecoder::kDefaultStep) {
      co_return Error{"a step of " + std::to_string(largest) + " bytes"};
    }
    co_return total;
  };
  auto total = fakes::runAwaitable(io_, read(client_, origin_.url("/bomb")));
  ASSERT_TRUE(total.ok()) << total.error();
  EXPECT_EQ(*total, plainSize);
}

TEST_F(Compression, ACorruptGzipBodyFailsWhileReading) {
  origin_.route("/liar", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, "not gzip at all");
    // Upper case on purpose: the test passes only if the coding name is matched without regard to
    // case.
    response.headers.emplace_back("Content-Encoding", "GZIP");
    return response;
  });
  UpstreamRequest request;
  request.url = origin_.url("/liar");
  // Uses send() rather than fetch() to separate the two stages: the head must arrive intact, and
  // the error may appear only once the body is read.
  auto response = send(client_, std::move(request));
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  auto body = fakes::runAwaitable(io_, response->body->readAll(1 << 20));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(), "gzip: invalid header");
}

}  // namespace
}  // namespace waygate::client
