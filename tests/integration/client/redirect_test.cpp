// Redirects are followed by the client's own loop: methods, bodies, credentials, Referer, the
// limit of 10 requests, and only http and https as targets.
#include <gmock/gmock.h>

#include <charconv>

#include "body_readers.hpp"
#include "client/request_url.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class Redirects : public ClientFixture {
 protected:
  Redirects() {
    for (const char* name : {"a.test", "sub.a.test", "b.test"}) {
      dns_.setAddresses(name, {"127.0.0.1"});
    }
    origin_.route("/done", [](const FakeRequest& r) { return FakeResponse::text(200, r.method); });
    // /hop/N answers 302 to /hop/N+1 until N reaches chainEnd_.
    origin_.fallback([this](const FakeRequest& r) {
      int hop = 0;
      const std::string path = r.path();
      if (!path.starts_with("/hop/")) {
        return FakeResponse::text(404, "");
      }
      std::from_chars(path.data() + 5, path.data() + path.size(), hop);
      return hop < chainEnd_ ? FakeResponse::redirect(302, "/hop/" + std::to_string(hop + 1))
                             : FakeResponse::text(200, "end of chain");
    });
  }

  UpstreamRequest request(std::string method, std::string url) {
    UpstreamRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
  }

  FakeHttpServer origin_;
  HttpClient client_ = client();
  std::atomic<int> chainEnd_{0};
};

TEST_F(Redirects, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  origin_.route("/form", [](const FakeRequest&) { return FakeResponse::redirect(303, "done"); });
  UpstreamRequest post = request("POST", origin_.url("/form", "a.test"));
  post.body = "x=1";
  post.headers.add("Content-Type", "application/x-www-form-urlencoded");
  auto fetched = fetch(client_, std::move(post));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "GET");
  EXPECT_EQ(fetched->finalUrl, origin_.url("/done", "a.test"));
  const FakeRequest second = origin_.lastRequest();
  EXPECT_EQ(second.body, "");
  EXPECT_FALSE(second.hasHeader("Content-Length"));
  EXPECT_EQ(second.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(second.header("Referer"), origin_.url("/form", "a.test"));
}

TEST_F(Redirects, APermanentRedirectSendsAnInMemoryBodyAgain) {
  origin_.route("/old", [](const FakeRequest&) { return FakeResponse::redirect(308, "/done"); });
  UpstreamRequest put = request("PUT", origin_.url("/old", "a.test"));
  put.body = "payload";
  auto fetched = fetch(client_, std::move(put));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "PUT");
  ASSERT_EQ(origin_.requestCount(), 2u);
  EXPECT_EQ(origin_.requests()[0].body, "payload");
  EXPECT_EQ(origin_.requests()[1].body, "payload");
}

TEST_F(Redirects, AStreamedBodyIsNeverSentTwiceSoThe307IsTheAnswer) {
  origin_.route("/temp", [](const FakeRequest&) {
    FakeResponse moved = FakeResponse::redirect(307, "/done");
    moved.body = "use /done";
    return moved;
  });
  PieceReader reader("streamed body");
  UpstreamRequest post = request("POST", origin_.url("/temp", "a.test"));
  post.bodyStream = &reader;
  auto fetched = fetch(client_, std::move(post));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->status, 307);
  EXPECT_EQ(fetched->headers.get("Location"), "/done");
  EXPECT_EQ(fetched->body, "use /done");
  EXPECT_EQ(origin_.requestCount(), 1u);
}

// The final URL is the text of the last hop: the URL as given when nothing changed it, the
// normalized one, or where the redirects led.
TEST_F(Redirects, TheFinalUrlIsTheLastHopsText) {
  chainEnd_ = 2;
  const struct {
    std::string given;
    std::string final;
  } cases[] = {
      {origin_.url("/done", "a.test"), origin_.url("/done", "a.test")},
      {origin_.url("/do ne", "a.test"), origin_.url("/do%20ne", "a.test")},
      {origin_.url("/hop/0", "a.test"), origin_.url("/hop/2", "a.test")},
  };
  for (const auto& c : cases) {
    auto fetched = get(client_, c.given);
    ASSERT_TRUE(fetched.ok()) << c.given << ": " << fetched.error();
    EXPECT_EQ(fetched->finalUrl, c.final) << c.given;
  }
  // A URL given parsed only has its text written out.
  UpstreamRequest parsedOnly;
  auto parsed = parseUrl(origin_.url("/done", "a.test"));
  ASSERT_TRUE(parsed.ok());
  parsedOnly.parsedUrl = std::move(*parsed);
  auto fetched = fetch(client_, std::move(parsedOnly));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->finalUrl, origin_.url("/done", "a.test"));
}

TEST_F(Redirects, CredentialsStayWithTheFirstHostAndItsSubdomains) {
  origin_.route("/to-sub", [this](const FakeRequest&) {
    return FakeResponse::redirect(302, origin_.url("/to-other", "sub.a.test"));
  });
  origin_.route("/to-other", [this](const FakeRequest&) {
    return FakeResponse::redirect(302, origin_.url("/back", "b.test"));
  });
  origin_.route("/back", [this](const FakeRequest&) {
    return FakeResponse::redirect(302, origin_.url("/done", "a.test"));
  });
  UpstreamRequest get = request("GET", origin_.url("/to-sub", "a.test"));
  get.headers.add("Authorization", "Bearer secret");
  get.headers.add("Cookie", "session=1");
  get.headers.add("X-Trace", "t1");
  ASSERT_TRUE(fetch(client_, std::move(get)).ok());
  const auto seen = origin_.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer secret");  // sub.a.test
  EXPECT_EQ(seen[1].header("Cookie"), "session=1");
  for (std::size_t i : {2, 3}) {  // b.test, then a.test again
    EXPECT_FALSE(seen[i].hasHeader("Authorization")) << seen[i].header("Host");
    EXPECT_FALSE(seen[i].hasHeader("Cookie")) << seen[i].header("Host");
    EXPECT_EQ(seen[i].header("X-Trace"), "t1");
  }
}

TEST_F(Redirects, NineRedirectsAreFollowedATenthFails) {
  chainEnd_ = 9;
  auto nine = get(client_, origin_.url("/hop/0", "a.test"));
  ASSERT_TRUE(nine.ok()) << nine.error();
  EXPECT_EQ(nine->body, "end of chain");
  EXPECT_EQ(origin_.requestCount(), 10u);

  chainEnd_ = 10;
  auto ten = get(client_, origin_.url("/hop/0", "a.test"));
  ASSERT_FALSE(ten.ok());
  EXPECT_EQ(ten.error(), "Get \"/hop/10\": stopped after 10 redirects");
  EXPECT_EQ(origin_.requestCount(), 20u);
}

TEST_F(Redirects, OnlyHttpAndHttpsAreReachable) {
  for (std::string target : {"ftp://b.test/file", "file:///etc/passwd", "gopher://b.test/"}) {
    origin_.route("/away",
                  [target](const FakeRequest&) { return FakeResponse::redirect(301, target); });
    auto fetched = get(client_, origin_.url("/away", "a.test"));
    ASSERT_FALSE(fetched.ok()) << target;
    const std::string scheme = target.substr(0, target.find(':'));
    EXPECT_EQ(fetched.error(),
              "Get \"" + target + "\": unsupported protocol scheme \"" + scheme + "\"");
  }
}

TEST_F(Redirects, ARedirectWithoutLocationIsTheAnswer) {
  origin_.route("/nowhere", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(302, "no location");
    return response;
  });
  auto fetched = get(client_, origin_.url("/nowhere", "a.test"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->status, 302);
  EXPECT_EQ(fetched->body, "no location");
}

}  // namespace
}  // namespace waygate::client
