// One request and its answer on a connection: interim answers, an answer that switches protocols,
// the wait for "100 Continue", and an answer that comes before the request body is out.
#include <chrono>

#include "body_readers.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

class Exchange : public ClientFixture {
 protected:
  Exchange() {
    origin_.fallback([](const FakeRequest& r) { return FakeResponse::text(200, r.path()); });
  }

  FakeHttpServer origin_;
  HttpClient client_ = client();
};

TEST_F(Exchange, ASwitchOfProtocolsEndsTheRequestAndItsConnection) {
  origin_.route("/upgrade", [](const FakeRequest&) {
    FakeResponse response;  // the fake goes on speaking HTTP/1.1 on the connection
    response.status = 101;
    response.headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}};
    return response;
  });
  auto upgraded = get(client_, origin_.url("/upgrade"));
  ASSERT_FALSE(upgraded.ok());
  EXPECT_EQ(upgraded.error(),
            "Get \"" + origin_.url("/upgrade") + "\": " + std::string(kUpgradeRefused));
  for (const std::string path : {"/next", "/after"}) {
    auto next = get(client_, origin_.url(path));
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(next->body, path);
  }
  EXPECT_EQ(origin_.connections(), 2u);  // the upgraded connection carried nothing more
}

TEST_F(Exchange, AHeadRequestStaysOneAfterAnInterimAnswer) {
  origin_.route("/hints", [](const FakeRequest&) {
    FakeResponse response;
    response.raw =
        "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    return response;
  });
  UpstreamRequest request;
  request.method = "HEAD";
  request.url = origin_.url("/hints");
  auto fetched = fetch(client_, std::move(request));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->headers.get("Content-Length"), "1000");
  EXPECT_EQ(fetched->body, "");
}

// A server that never says "100 Continue" gets the body once the wait is over, over TCP and over
// TLS 1.3 (whose session tickets arrive unasked and must not read as an answer).
TEST_F(Exchange, SilenceAfterTheContinueWaitSendsTheBody) {
  for (const bool tls : {false, true}) {
    FakeHttpServer::Options options;
    options.tls = tls;
    options.sendsContinue = false;
    FakeHttpServer origin(options);
    origin.fallback([](const FakeRequest& r) { return FakeResponse::text(200, "got " + r.body); });
    Transport transport =
        createBaseTransport(dialer(), fakes::TestCertificates::authority().caFile());
    transport.expectContinueTimeout = 200ms;
    HttpClient c(std::move(transport), 5s);
    for (int i = 0; i < 2; ++i) {  // on a new connection, then on the same one
      UpstreamRequest request;
      request.method = "PUT";
      request.url = origin.url("/");
      request.headers.add("Expect", "100-continue");
      request.body = "payload";
      const auto start = std::chrono::steady_clock::now();
      auto fetched = fetch(c, std::move(request));
      ASSERT_TRUE(fetched.ok()) << "tls " << tls << ": " << fetched.error();
      EXPECT_EQ(fetched->body, "got payload");
      EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "tls " << tls;
    }
  }
}

// A server may answer before it has the whole body, and stop reading it: that answer is the
// request's, at once, whatever the body is.
TEST_F(Exchange, AnAnswerBeforeTheEndOfTheUploadIsTheAnswer) {
  FakeHttpServer::Options options;
  options.answersBeforeBody = true;
  FakeHttpServer origin(options);
  origin.fallback([](const FakeRequest&) { return FakeResponse::text(413, "too large"); });
  HttpClient c = client(5s);
  const std::string payload(32 << 20, 'x');  // far more than the socket buffers take
  for (const bool streamed : {false, true}) {
    PieceReader reader(payload);
    UpstreamRequest request;
    request.method = "POST";
    request.url = origin.url("/upload");
    if (streamed) {
      request.bodyStream = &reader;
      request.bodyLength = payload.size();
    } else {
      request.body = payload;
    }
    const auto start = std::chrono::steady_clock::now();
    auto fetched = fetch(c, std::move(request));
    ASSERT_TRUE(fetched.ok()) << "streamed " << streamed << ": " << fetched.error();
    EXPECT_EQ(fetched->status, 413);
    EXPECT_EQ(fetched->body, "too large");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "streamed " << streamed;
  }
  EXPECT_EQ(origin.connections(), 2u);  // a connection with half a body on it is not used again
}

}  // namespace
}  // namespace waygate::client
