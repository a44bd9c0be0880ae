// The web proxy's egress policy end to end: by default a target whose address is not public is
// refused with 403 before anything is sent to it, whichever way the URL names the address, at
// every redirect hop, on a connection pooled by the channel search, and through an upstream
// proxy (for addresses; names are the proxy's to resolve).
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_connect_proxy.hpp"
#include "fakes/fake_http.hpp"
#include "fakes/fake_socks5_proxy.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::getRequest;
using testing::rawExchange;

const std::string kAdmitHint =
    " is not a public address (add its network to WAYGATE_TARGET_ALLOW to admit it)";

// The service as it starts without WAYGATE_TARGET_ALLOW, or with these networks in it.
std::function<void(service::Config&)> allowing(std::vector<const char*> networks,
                                               std::string proxyUrl = "") {
  return [networks = std::move(networks), proxyUrl = std::move(proxyUrl)](service::Config& config) {
    config.allowedTargets.clear();
    for (const char* network : networks) {
      config.allowedTargets.push_back(*IpNetwork::parse(network));
    }
    config.proxyUrl = proxyUrl;
  };
}

void expectRefused(const testing::RawResponse& response, const std::string& error) {
  EXPECT_EQ(response.status, 403) << response.body;
  EXPECT_EQ(response.headers.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_NE(response.body.find(error), std::string::npos) << response.body;
}

class Egress : public ::testing::Test {
 protected:
  Egress() {
    origin.fallback([](const FakeRequest& request) {
      return FakeResponse::text(200, "origin saw " + request.target);
    });
  }

  fakes::FakeHttpServer origin;
};

TEST_F(Egress, LoopbackIsRefusedByDefaultInEveryFormAndNothingIsSent) {
  testing::ServiceFixture service(allowing({}));
  service.dns.setAddresses("internal.test", {"127.0.0.1"});
  service.dns.setAddresses("localhost", {"127.0.0.1"});
  const std::string port = std::to_string(origin.port());
  const std::string v4Refusal = "dial tcp 127.0.0.1:" + port + ": 127.0.0.1" + kAdmitHint;
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/api/proxy/http://127.0.0.1:" + port + "/a",
       R"({"error":"Get \"http://127.0.0.1:)" + port + R"(/a\": )" + v4Refusal + "\"}"},
      {"/api/proxy/http://[::1]:" + port + "/a", "dial tcp [::1]:" + port + ": ::1" + kAdmitHint},
      {"/api/proxy/http://[::ffff:127.0.0.1]:" + port + "/a",
       "dial tcp [::ffff:127.0.0.1]:" + port + ": ::ffff:127.0.0.1" + kAdmitHint},
      {"/api/proxy/http://localhost:" + port + "/a", kAdmitHint},
      {"/api/proxy/http://internal.test:" + port + "/a", v4Refusal},
      {"/api/proxy/https://127.0.0.1:" + port + "/a", v4Refusal},
      {"/api/proxy/m3u8/http://127.0.0.1:" + port + "/live.m3u8", v4Refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expectRefused(rawExchange(service.port(), getRequest(c.path)), c.error);
  }
  // A host written with escapes does not even parse: no lookup, no dial.
  auto escaped =
      rawExchange(service.port(), getRequest("/api/proxy/http://127.0.0.%252531:" + port + "/a"));
  EXPECT_EQ(escaped.status, 500);
  EXPECT_NE(escaped.body.find(R"(invalid URL escape \"%31\")"), std::string::npos) << escaped.body;
  EXPECT_EQ(origin.connections(), 0U);
}

TEST_F(Egress, ARedirectIntoARefusedNetworkIsRefused) {
  testing::ServiceFixture service(allowing({"127.0.0.1/32"}));
  const std::string port = std::to_string(origin.port());
  origin.route("/inside", [](const FakeRequest&) { return FakeResponse::redirect(302, "/a"); });
  origin.route("/to-v4", [&](const FakeRequest&) {
    return FakeResponse::redirect(302, "http://127.0.0.2:" + port + "/b");
  });
  origin.route("/to-v6", [&](const FakeRequest&) {
    return FakeResponse::redirect(307, "http://[::1]:" + port + "/c");
  });

  auto followed = rawExchange(service.port(), getRequest("/api/proxy/" + origin.url("/inside")));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "origin saw /a");

  expectRefused(rawExchange(service.port(), getRequest("/api/proxy/" + origin.url("/to-v4"))),
                R"(Get \"http://127.0.0.2:)" + port + R"(/b\": dial tcp 127.0.0.2:)" + port +
                    ": 127.0.0.2" + kAdmitHint);
  expectRefused(rawExchange(service.port(), getRequest("/api/proxy/" + origin.url("/to-v6"))),
                "dial tcp [::1]:" + port + ": ::1" + kAdmitHint);
  EXPECT_EQ(origin.requestCount(), 4U);  // /inside, /a, /to-v4, /to-v6
}

// The channel search reaches its preview host unchecked; the connection it leaves in the pool
// is not one the web proxy may take for the same host.
TEST_F(Egress, AConnectionOfTheSearchIsNotReusedForTheProxy) {
  testing::ServiceFixture service(allowing({}));
  service.preview.fallback([](const FakeRequest&) { return FakeResponse::text(200, "<html>"); });
  testing::RawConnection client(service.port());
  client.send(getRequest("/?keyword=k&channelUsername=films"));
  EXPECT_EQ(client.read().status, 200);
  ASSERT_EQ(service.preview.requestCount(), 1U);

  client.send(getRequest("/api/proxy/" + service.preview.url("/s/films")));
  expectRefused(client.read(), "127.0.0.1" + kAdmitHint);
  EXPECT_EQ(service.preview.requestCount(), 1U);
  EXPECT_EQ(service.preview.connections(), 1U);
}

// Through an upstream proxy on loopback (its own address is not checked): a target written as an
// address is refused before the proxy hears of it; a name goes to the proxy, which resolves it.
TEST_F(Egress, ThroughAnUpstreamProxyAddressesAreCheckedAndNamesPassed) {
  fakes::FakeConnectProxy http;
  fakes::FakeSocks5Proxy socks;
  http.mapHost("origin.test", "127.0.0.1");
  socks.mapHost("origin.test", "127.0.0.1");
  const struct {
    std::string proxyUrl;
    std::function<std::size_t()> heard;
  } proxies[] = {
      {http.url(), [&] { return http.seen().size(); }},
      {socks.url(), [&] { return socks.targets().size(); }},
  };
  const std::string port = std::to_string(origin.port());
  for (const auto& proxy : proxies) {
    SCOPED_TRACE(proxy.proxyUrl);
    testing::ServiceFixture service(allowing({}, proxy.proxyUrl));
    for (const std::string& target :
         {"http://127.0.0.1:" + port + "/a", "http://127.1:" + port + "/a",
          "https://[::1]:" + port + "/a"}) {
      SCOPED_TRACE(target);
      expectRefused(rawExchange(service.port(), getRequest("/api/proxy/" + target)), kAdmitHint);
    }
    EXPECT_EQ(proxy.heard(), 0U);
    auto named =
        rawExchange(service.port(), getRequest("/api/proxy/http://origin.test:" + port + "/n"));
    EXPECT_EQ(named.status, 200) << named.body;
    EXPECT_EQ(named.body, "origin saw /n");
    EXPECT_EQ(proxy.heard(), 1U);
  }
}

}  // namespace
}  // namespace waygate::proxy
