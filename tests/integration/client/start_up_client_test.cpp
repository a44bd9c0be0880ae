// The client as start-up builds it: InitClient over the configuration, with the upstream proxy of
// the command line when one was named.
#include "client_fixture.hpp"
#include "fakes/fake_connect_proxy.hpp"
#include "fakes/fake_http_server.hpp"
#include "service/init_client.hpp"

namespace waygate::client {
namespace {

using fakes::FakeConnectProxy;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class StartUpClient : public ClientFixture {
 protected:
  StartUpClient() {
    origin_.fallback([](const FakeRequest&) { return FakeResponse::text(200, "hello"); });
    // The proxy and the fake DNS server both map the name to loopback, so a fetch succeeds on
    // either route and only proxy_.seen() tells which one was taken.
    proxy_.mapHost("process-origin.test", "127.0.0.1");
    dns_.setAddresses("process-origin.test", {"127.0.0.1"});
  }

  std::shared_ptr<const HttpClient> build(std::string proxyUrl) const {
    service::Config config;
    // Start-up takes its resolver from the configuration too, so the fake server's address has to
    // go in here for the direct route to find process-origin.test.
    config.dnsServer = dns_.address();
    config.proxyUrl = std::move(proxyUrl);
    return service::InitClient(config);
  }

  Result<Fetched> fetchWith(const HttpClient& client) {
    return get(client, origin_.url("/", "process-origin.test"));
  }

  FakeHttpServer origin_;
  FakeConnectProxy proxy_;
};

TEST_F(StartUpClient, GoesDirectOrThroughTheNamedProxy) {
  auto direct = build("");
  ASSERT_TRUE(fetchWith(*direct).ok());
  EXPECT_TRUE(proxy_.seen().empty());
  EXPECT_EQ(direct->timeout(), HttpClient::kTimeout);

  auto proxied = build(proxy_.url());
  auto fetched = fetchWith(*proxied);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "hello");
  EXPECT_EQ(proxy_.seen().size(), 1u);
  EXPECT_EQ(proxied->timeout(), HttpClient::kTimeout);
}

TEST_F(StartUpClient, AProxySettingThatIsNoUrlMeansDirectConnections) {
  // Three ways to be no URL: a host and port without a scheme, an IPv6 bracket that never closes,
  // and a percent sign without hex digits.
  for (const char* setting : {"127.0.0.1:3128", "http://[::1", "%zz"}) {
    // The temporary shared_ptr lives to the end of the full expression, so the client outlasts the
    // fetch.
    auto fetched = fetchWith(*build(setting));
    ASSERT_TRUE(fetched.ok()) << setting << ": " << fetched.error();
  }
  EXPECT_TRUE(proxy_.seen().empty());
}

TEST_F(StartUpClient, AProxyOfAnotherKindFailsEveryRequest) {
  // This setting does parse, so it is not dropped like the malformed ones: the client is built,
  // and the error shows up with each request instead of a silent direct connection.
  auto fetched = fetchWith(*build("ftp://proxy.test:21"));
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(), "Get \"" + origin_.url("/", "process-origin.test") +
                                 "\": proxyconnect tcp: unsupported proxy scheme \"ftp\"");
  EXPECT_EQ(origin_.requestCount(), 0u);
}

}  // namespace
}  // namespace waygate::client
