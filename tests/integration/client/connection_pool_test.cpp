// Connections are kept per host between requests: an idle one that its peer closes leaves at once,
// a request that fails on a reused one is sent again on a new one when it can be, a host has at
// most its limit of connections (more requests wait in line), and TLS sessions are resumed.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <vector>

#include "body_readers.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"
#include "support/descriptors.hpp"
#include "support/pause.hpp"

namespace waygate::client {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

using testing::pause;

// One GET whose outcome (the body, or the error) lands in `outcome`.
asio::awaitable<void> fetchInto(const HttpClient& client, std::string url, std::string& outcome,
                                int& finished) {
  UpstreamRequest request;
  request.url = std::move(url);
  auto response = co_await client.send(std::move(request));
  if (response) {
    auto body = co_await response->body->readAll(1024);
    outcome = body ? *body : body.error();
  } else {
    outcome = response.error();
  }
  ++finished;
}

class ConnectionPool : public ClientFixture {
 protected:
  ConnectionPool() {
    origin_.fallback([](const FakeRequest& r) { return FakeResponse::text(200, r.path()); });
  }

  UpstreamRequest post(const std::string& url) {
    UpstreamRequest request;
    request.method = "POST";
    request.url = url;
    return request;
  }

  FakeHttpServer origin_;
};

TEST_F(ConnectionPool, AnIdleConnectionThatItsPeerClosesLeavesAtOnce) {
  origin_.route("/bye", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, "bye");
    response.closeQuietly = true;
    return response;
  });
  origin_.route("/closing", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, "closing");
    response.close = true;
    return response;
  });
  HttpClient c = client();
  // The loop opens its own descriptors on first use; a first exchange gets that done, on a
  // connection that is not kept, so that none to the origin is open while they are counted.
  ASSERT_TRUE(get(c, origin_.url("/closing")).ok());
  const std::size_t before = testing::stableDescriptors();
  ASSERT_TRUE(get(c, origin_.url("/bye")).ok());
  // Both ends are in this process: the origin's closes, then the client's must follow without
  // any request taking it from the pool.
  fakes::runAwaitable(io_, pause(300ms));
  EXPECT_EQ(testing::openDescriptors(), before);
  auto next = get(c, origin_.url("/next"));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(origin_.requestCount(), 3u);
  EXPECT_EQ(origin_.connections(), 3u);
}

// An origin that sends more than the answer it was asked for, right after it: those bytes are no
// answer to the next request, over TCP or TLS (where they may wait inside the TLS layer).
class StrayBytes : public ClientFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(StrayBytes, NeverAnswerTheNextRequest) {
  FakeHttpServer origin(FakeHttpServer::Options{GetParam(), {"stray.test"}});
  origin.fallback([](const FakeRequest& r) {
    FakeResponse response = FakeResponse::text(200, r.path());
    if (r.path() == "/one") {
      response.straggler = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nWRONG";
    }
    return response;
  });
  dns_.setAddresses("stray.test", {"127.0.0.1"});
  HttpClient c = client(HttpClient::kTimeout, fakes::TestCertificates::authority().caFile());
  for (const std::string path : {"/one", "/two", "/one", "/three"}) {
    auto fetched = get(c, origin.url(path, "stray.test"));
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->body, path);
    fakes::runAwaitable(io_, pause(10ms));
  }
}

INSTANTIATE_TEST_SUITE_P(OverTcpAndTls, StrayBytes, ::testing::Bool());

TEST_F(ConnectionPool, ARequestThatFailsOnAReusedConnectionIsSentOnceMore) {
  // Every connection serves one request, then drops the next without a word.
  origin_.route("/once", [](const FakeRequest& r) {
    if (r.onConnection > 1) {
      FakeResponse response;
      response.hangUp = true;
      return response;
    }
    return FakeResponse::text(200, r.method + " " + r.body);
  });
  HttpClient c = client();
  ASSERT_TRUE(get(c, origin_.url("/once")).ok());
  auto again = get(c, origin_.url("/once"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->body, "GET ");
  // A POST that went out may have been acted on: it is sent again only with an idempotency key.
  UpstreamRequest replayable = post(origin_.url("/once"));
  replayable.body = "kept in memory";
  auto posted = fetch(c, std::move(replayable));
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "Post \"" + origin_.url("/once") + "\": EOF");
  ASSERT_TRUE(get(c, origin_.url("/once")).ok());  // (it went again on a new connection)
  UpstreamRequest keyed = post(origin_.url("/once"));
  keyed.body = "kept in memory";
  keyed.headers.add("Idempotency-Key", "k1");
  auto keyedPost = fetch(c, std::move(keyed));
  ASSERT_TRUE(keyedPost.ok()) << keyedPost.error();
  EXPECT_EQ(keyedPost->body, "POST kept in memory");
  EXPECT_EQ(origin_.connections(), 4u);

  // A body read once from its sender cannot be sent again: the failure is the answer.
  PieceReader once("streamed");
  UpstreamRequest streamed = post(origin_.url("/once"));
  streamed.bodyStream = &once;
  streamed.bodyLength = 8;
  auto failed = fetch(c, std::move(streamed));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Post \"" + origin_.url("/once") + "\": EOF");
  EXPECT_EQ(origin_.connections(), 4u);
}

TEST_F(ConnectionPool, AHostHasAtMostItsLimitAndTheRestWaitInLine) {
  origin_.route("/slow", [](const FakeRequest& r) {
    FakeResponse response = FakeResponse::text(200, r.target);
    response.delay = 100ms;
    return response;
  });
  Transport transport = createBaseTransport(dialer());
  transport.maxConnectionsPerHost = 2;
  HttpClient limited(std::move(transport));
  std::vector<std::string> bodies(6);
  int finished = 0;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    asio::co_spawn(
        io_, fetchInto(limited, origin_.url("/slow?n=" + std::to_string(i)), bodies[i], finished),
        asio::detached);
  }
  for (int i = 0; i < 100 && finished < static_cast<int>(bodies.size()); ++i) {
    fakes::runAwaitable(io_, pause(50ms));
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(bodies[i], "/slow?n=" + std::to_string(i));
  }
  EXPECT_EQ(origin_.connections(), 2u);
}

TEST_F(ConnectionPool, AWaitInLineEndsAtTheDeadline) {
  origin_.route("/silent", [](const FakeRequest&) {
    FakeResponse response;
    response.silent = true;
    return response;
  });
  Transport transport = createBaseTransport(dialer());
  transport.maxConnectionsPerHost = 1;
  HttpClient limited(std::move(transport), 300ms);
  std::vector<std::string> errors(2);
  int finished = 0;
  for (std::string& error : errors) {
    asio::co_spawn(io_, fetchInto(limited, origin_.url("/silent"), error, finished),
                   asio::detached);
  }
  fakes::runAwaitable(io_, pause(1s));
  EXPECT_EQ(finished, 2);
  for (const std::string& error : errors) {
    EXPECT_EQ(error, "Get \"" + origin_.url("/silent") + "\": " + std::string(kHeadTimeout));
  }
}

// Requests whose deadline strikes while they wait in line leave it: the places that the requests
// ahead of them free afterwards (one connection closed, one kept) go to no one, and nothing is
// dialled for a request that has given up.
TEST_F(ConnectionPool, RequestsTheDeadlineStrikesInLineOpenNoConnection) {
  constexpr std::size_t kPiece = 1000;
  constexpr std::size_t kPieces = 6;
  origin_.route("/moving", [](const FakeRequest& r) {
    // moving until about 600 ms, past the deadline of 300 ms
    FakeResponse response = FakeResponse::trickle(kPieces, kPiece, 100ms);
    response.close = r.target == "/moving?close";
    return response;
  });
  Transport transport = createBaseTransport(dialer());
  transport.maxConnectionsPerHost = 2;
  HttpClient limited(std::move(transport), 300ms);
  auto relay = [&limited](std::string url, std::string& outcome) -> asio::awaitable<void> {
    UpstreamRequest request;
    request.url = std::move(url);
    auto response = co_await limited.send(std::move(request));
    if (!response) {
      outcome = response.error();
      co_return;
    }
    response->body->cutOnlyWhenSilent();
    auto body = co_await response->body->readAll(kPieces * kPiece);
    outcome = body ? *body : body.error();
  };
  std::string closed;
  std::string kept;
  asio::co_spawn(io_, relay(origin_.url("/moving?close"), closed), asio::detached);
  asio::co_spawn(io_, relay(origin_.url("/moving?keep"), kept), asio::detached);
  std::vector<std::string> waiters(10);
  int finished = 0;
  for (std::string& outcome : waiters) {
    asio::co_spawn(io_, fetchInto(limited, origin_.url("/next"), outcome, finished),
                   asio::detached);
  }
  fakes::runAwaitable(io_, pause(1s));

  EXPECT_EQ(closed, fakes::patternBytes(0, kPieces * kPiece));
  EXPECT_EQ(kept, fakes::patternBytes(0, kPieces * kPiece));
  EXPECT_EQ(finished, static_cast<int>(waiters.size()));
  for (const std::string& outcome : waiters) {
    EXPECT_EQ(outcome, "Get \"" + origin_.url("/next") + "\": " + std::string(kHeadTimeout));
  }
  EXPECT_EQ(origin_.connections(), 2u);
  EXPECT_EQ(origin_.requestCount(), 2u);
  // The host's places add up: the next request takes the connection that was kept.
  auto after = get(limited, origin_.url("/after"));
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after->body, "/after");
  EXPECT_EQ(origin_.connections(), 2u);
}

TEST_F(ConnectionPool, AStalledUploadIsCutAtTheDeadline) {
  StalledReader stalled(10);
  UpstreamRequest request = post(origin_.url("/upload"));
  request.bodyStream = &stalled;
  request.bodyLength = 1000;
  HttpClient c = client(300ms);
  const auto start = std::chrono::steady_clock::now();
  auto response = send(c, std::move(request));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(),
            "Post \"" + origin_.url("/upload") + "\": " + std::string(kHeadTimeout));
  EXPECT_TRUE(stalled.cancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(ConnectionPool, TlsSessionsAreResumed) {
  FakeHttpServer secure(FakeHttpServer::Options{true, {"secure.test"}});
  secure.fallback([](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, "secret");
    response.close = true;  // every request needs a new connection, and a handshake
    return response;
  });
  dns_.setAddresses("secure.test", {"127.0.0.1"});
  HttpClient c = client(HttpClient::kTimeout, fakes::TestCertificates::authority().caFile());
  for (int i = 0; i < 3; ++i) {
    auto fetched = get(c, secure.url("/", "secure.test"));
    ASSERT_TRUE(fetched.ok()) << fetched.error();
  }
  EXPECT_EQ(secure.connections(), 3u);
  EXPECT_EQ(secure.resumedHandshakes(), 2u);
}

}  // namespace
}  // namespace waygate::client
