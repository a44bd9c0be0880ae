// One request and its answer on a connection: interim answers, an answer that switches protocols,
// the wait for "100 Continue", and an answer that comes before the request body is out.
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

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
  Request request;
  request.method = "HEAD";
  request.url = origin_.url("/hints");
  auto fetched = fetch(client_, std::move(request));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->headers.get("Content-Length"), "1000");
  EXPECT_EQ(fetched->body, "");
}

}  // namespace
}  // namespace waygate::client
