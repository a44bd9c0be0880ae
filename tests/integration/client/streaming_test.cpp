// Bodies are streamed: a slow reader holds the sender back instead of filling memory, the
// deadline cuts what is still flowing, and a body cut short says so.
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"
#include "support/pause.hpp"

namespace waygate::client {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

// How a read of a whole body went.
struct Drained {
  std::uint64_t bytes = 0;
  bool exact = true;  // every byte was the pattern byte for its offset
  std::string error;
};

// Reads the rest of a body whose first `offset` bytes were read already.
asio::awaitable<Drained> drain(ResponseBody& body, std::uint64_t offset = 0) {
  Drained drained;
  drained.bytes = offset;
  while (true) {
    auto chunk = co_await body.next();
    if (!chunk) {
      drained.error = chunk.error();
      co_return drained;
    }
    if (chunk->empty()) {
      co_return drained;
    }
    drained.exact = drained.exact && *chunk == fakes::patternBytes(drained.bytes, chunk->size());
    drained.bytes += chunk->size();
  }
}

class Streaming : public ClientFixture {
 protected:
  UpstreamRequest requestFor(const std::string& path) {
    UpstreamRequest request;
    request.url = origin_.url(path);
    return request;
  }

  FakeHttpServer origin_;
};

TEST_F(Streaming, ADeadlineWhileAwaitingTheHead) {
  origin_.route("/silent", [](const FakeRequest&) {
    FakeResponse response;
    response.silent = true;
    return response;
  });
  HttpClient c = client(300ms);
  const auto start = std::chrono::steady_clock::now();
  auto response = send(c, requestFor("/silent"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(),
            "Get \"" + origin_.url("/silent") + "\": " + std::string(kHeadTimeout));
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 3s);  // the origin would never answer
}

TEST_F(Streaming, TheDeadlineCoversEveryRedirectHop) {
  origin_.fallback([](const FakeRequest& r) {
    FakeResponse hop = FakeResponse::redirect(302, r.path() + "x");
    hop.delay = 120ms;  // each hop alone is well within the time-out
    return hop;
  });
  HttpClient c = client(400ms);
  auto response = send(c, requestFor("/r"));
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().ends_with(kHeadTimeout)) << response.error();
  EXPECT_LE(origin_.requestCount(), 4u);
}

TEST_F(Streaming, ABodyStillFlowingAtTheDeadlineIsCut) {
  origin_.route("/endless", [](const FakeRequest&) {
    FakeResponse response;
    response.endless = true;
    response.writeSize = 4096;
    response.writeDelay = 10ms;
    return response;
  });
  HttpClient c = client(500ms);
  const auto start = std::chrono::steady_clock::now();
  auto response = send(c, requestFor("/endless"));
  ASSERT_TRUE(response.ok()) << response.error();
  Drained drained = fakes::runAwaitable(io_, drain(*response->body));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(drained.error, kBodyTimeout);
  EXPECT_GT(drained.bytes, 0u);
  EXPECT_TRUE(drained.exact);
  EXPECT_GE(elapsed, 500ms);
  EXPECT_LT(elapsed, 3s);  // the body would never end
}

// A body relayed for as long as it keeps moving outlives the deadline; only a read that waits the
// deadline's length for the upstream cuts it, and time nobody spends reading does not count.
TEST_F(Streaming, ABodyRelayedWhileItMovesIsCutOnlyBySilence) {
  constexpr std::size_t kPiece = 1000;
  origin_.route("/steady", [](const FakeRequest&) {
    // 12 pieces 100 ms apart, then silence with the connection open
    FakeResponse response = FakeResponse::trickle(100, kPiece, 100ms);
    response.stallAfter = 12 * kPiece;
    return response;
  });
  HttpClient c = client(500ms);
  const auto start = std::chrono::steady_clock::now();
  auto response = send(c, requestFor("/steady"));
  ASSERT_TRUE(response.ok()) << response.error();
  response->body->cutOnlyWhenSilent();
  fakes::runAwaitable(io_, testing::pause(800ms));  // nobody reads: the upstream is not silent
  Drained drained = fakes::runAwaitable(io_, drain(*response->body));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(drained.error, kBodyTimeout);
  EXPECT_EQ(drained.bytes, 12 * kPiece);
  EXPECT_TRUE(drained.exact);
  EXPECT_EQ(response->body->cut(), BodyCut::silence);
  EXPECT_GE(elapsed, 1500ms);  // the last piece left at about 1.1 s
  EXPECT_LT(elapsed, 3s);
}

TEST_F(Streaming, TheDeadlineCutsATransferNobodyIsReading) {
  origin_.route("/endless", [](const FakeRequest&) {
    FakeResponse response;  // far too slow to fill any buffer: only a closed connection stops it
    response.endless = true;
    response.writeSize = 1024;
    response.writeDelay = 5ms;
    return response;
  });
  HttpClient c = client(300ms);
  auto response = send(c, requestFor("/endless"));
  ASSERT_TRUE(response.ok()) << response.error();
  auto idle = [](asio::io_context& io) -> asio::awaitable<void> {
    asio::steady_timer wait(io, 600ms);
    co_await wait.async_wait(asio::use_awaitable);
  };
  fakes::runAwaitable(io_, idle(io_));
  const std::uint64_t sentAtCut = origin_.bodyBytesSent();
  fakes::runAwaitable(io_, idle(io_));
  EXPECT_EQ(origin_.bodyBytesSent(), sentAtCut);  // the connection is gone
  Drained drained = fakes::runAwaitable(io_, drain(*response->body));
  EXPECT_EQ(drained.error, kBodyTimeout);
}

TEST_F(Streaming, ASlowReaderHoldsTheSenderBack) {
  const std::uint64_t size = 96ull << 20;
  origin_.route("/big", [size](const FakeRequest&) {
    FakeResponse response;
    response.generatedBytes = size;
    return response;
  });
  HttpClient c = client(60s);
  auto response = send(c, requestFor("/big"));
  ASSERT_TRUE(response.ok()) << response.error();

  // Read a little, then stop reading for a while: the origin can only fill the socket buffers
  // (which the kernel may grow to several MiB) and the client's bounded buffer.
  auto readSome = [](ResponseBody& body, std::uint64_t atLeast) -> asio::awaitable<Drained> {
    Drained drained;
    while (drained.bytes < atLeast) {
      auto chunk = co_await body.next();
      if (!chunk || chunk->empty()) {
        drained.error = chunk ? "ended early" : chunk.error();
        co_return drained;
      }
      drained.exact = drained.exact && *chunk == fakes::patternBytes(drained.bytes, chunk->size());
      drained.bytes += chunk->size();
    }
    asio::steady_timer pause(co_await asio::this_coro::executor, 500ms);
    co_await pause.async_wait(asio::use_awaitable);
    co_return drained;
  };
  Drained first = fakes::runAwaitable(io_, readSome(*response->body, 1 << 20));
  ASSERT_TRUE(first.error.empty()) << first.error;
  const std::uint64_t ahead = origin_.bodyBytesSent() - first.bytes;
  EXPECT_LT(ahead, 24ull << 20) << "sent " << origin_.bodyBytesSent() << ", read " << first.bytes;

  // The rest arrives whole, through many pauses and resumptions.
  Drained second = fakes::runAwaitable(io_, drain(*response->body, first.bytes));
  EXPECT_TRUE(second.error.empty()) << second.error;
  EXPECT_EQ(second.bytes, size);
  EXPECT_TRUE(first.exact && second.exact);
  std::cerr << "[ info ] origin ahead of the reader by " << ahead << " bytes\n";
}

TEST_F(Streaming, ABodyCutByTheServerEndsInAnError) {
  origin_.route("/reset", [](const FakeRequest&) {
    FakeResponse response;
    response.generatedBytes = 1 << 20;
    response.resetAfter = 200'000;
    return response;
  });
  origin_.route("/short", [](const FakeRequest&) {
    FakeResponse response;
    response.headers = {{"Content-Length", "1000"}};
    response.body = "only a part";
    response.close = true;
    return response;
  });
  HttpClient c = client();
  auto reset = send(c, requestFor("/reset"));
  ASSERT_TRUE(reset.ok()) << reset.error();
  Drained drained = fakes::runAwaitable(io_, drain(*reset->body));
  EXPECT_EQ(drained.error, "read: connection reset by peer");
  EXPECT_LE(drained.bytes, 200'000u);
  EXPECT_TRUE(drained.exact);

  auto cut = send(c, requestFor("/short"));
  ASSERT_TRUE(cut.ok()) << cut.error();
  auto body = fakes::runAwaitable(io_, cut->body->readAll(1 << 20));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(), "unexpected EOF");
}

TEST_F(Streaming, DroppingABodyReleasesItsConnection) {
  origin_.route("/endless", [](const FakeRequest&) {
    FakeResponse response;
    response.endless = true;
    response.writeDelay = 1ms;
    return response;
  });
  origin_.route("/small", [](const FakeRequest&) { return FakeResponse::text(200, "small"); });
  HttpClient c = client();
  {
    auto response = send(c, requestFor("/endless"));
    ASSERT_TRUE(response.ok()) << response.error();
  }
  auto next = ClientFixture::get(c, origin_.url("/small"));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->body, "small");
  EXPECT_EQ(origin_.connections(), 2u);
}

TEST_F(Streaming, ReadAllStopsPastItsCap) {
  origin_.route("/big", [](const FakeRequest&) {
    FakeResponse response;
    response.generatedBytes = 3 << 20;
    return response;
  });
  HttpClient c = client();
  auto response = send(c, requestFor("/big"));
  ASSERT_TRUE(response.ok()) << response.error();
  auto body = fakes::runAwaitable(io_, response->body->readAll(1 << 20));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(), "response body larger than 1048576 bytes");
}

}  // namespace
}  // namespace waygate::client
