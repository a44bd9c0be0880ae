// The texts of failed requests, end to end: Method "URL": cause.
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class RequestErrors : public ClientFixture {
 protected:
  RequestErrors() {
    origin_.route("/garbage", [](const FakeRequest&) {
      FakeResponse response;
      response.raw = "this is not HTTP\r\n\r\n";
      return response;
    });
    origin_.route("/hang-up", [](const FakeRequest&) {
      FakeResponse response;
      response.hangUp = true;
      return response;
    });
  }

  std::string failure(const std::string& method, const std::string& url) {
    UpstreamRequest request;
    request.method = method;
    request.url = url;
    auto response = send(client_, std::move(request));
    return response.ok() ? "no error" : response.error();
  }

  FakeHttpServer origin_;
  HttpClient client_ = client();
};

TEST_F(RequestErrors, UrlsThatCannotBeFetched) {
  EXPECT_EQ(failure("GET", "://no-scheme.test/"),
            "Get \"://no-scheme.test/\": missing protocol scheme");
  EXPECT_EQ(failure("POST", "ftp://files.test/a"),
            "Post \"ftp://files.test/a\": unsupported protocol scheme \"ftp\"");
  EXPECT_EQ(failure("GET", "files.test/a"),
            "Get \"files.test/a\": unsupported protocol scheme \"\"");
  EXPECT_EQ(failure("GET", "http://a.test/%zz"),
            "Get \"http://a.test/%zz\": invalid URL escape \"%zz\"");
  EXPECT_EQ(failure("GE T", "http://a.test/"), "Ge t \"http://a.test/\": invalid method \"GE T\"");
  EXPECT_EQ(dns_.totalQueries(), 0);
}

TEST_F(RequestErrors, ConnectionsThatFail) {
  std::uint16_t closedPort = 0;
  {
    FakeHttpServer gone;
    closedPort = gone.port();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  EXPECT_EQ(failure("GET", refused), "Get \"" + refused +
                                         "\": dial tcp 127.0.0.1:" + std::to_string(closedPort) +
                                         ": connect: connection refused");
  EXPECT_EQ(failure("DELETE", origin_.url("/hang-up")),
            "Delete \"" + origin_.url("/hang-up") + "\": EOF");
  const std::string garbage = failure("GET", origin_.url("/garbage"));
  EXPECT_TRUE(
      garbage.starts_with("Get \"" + origin_.url("/garbage") + "\": malformed HTTP response"))
      << garbage;
}

TEST_F(RequestErrors, APasswordNeverShowsInAnError) {
  std::uint16_t closedPort = 0;
  {
    FakeHttpServer gone;
    closedPort = gone.port();
  }
  const std::string port = std::to_string(closedPort);
  EXPECT_EQ(failure("GET", "http://user:hunter2@127.0.0.1:" + port + "/"),
            "Get \"http://user:***@127.0.0.1:" + port + "/\": dial tcp 127.0.0.1:" + port +
                ": connect: connection refused");
}

}  // namespace
}  // namespace waygate::client
