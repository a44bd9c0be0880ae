// The process-wide client as start-up builds it: InitClient with the configuration, then
// SetProxyURL when the command line names a proxy.
#include "client_fixture.hpp"
#include "fakes/fake_connect_proxy.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

using fakes::FakeConnectProxy;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class ProcessClient : public ClientFixture {
 protected:
  ProcessClient() {
    origin_.fallback([](const FakeRequest&) { return FakeResponse::text(200, "hello"); });
    proxy_.mapHost("process-origin.test", "127.0.0.1");
    dns_.setAddresses("process-origin.test", {"127.0.0.1"});
    Config config;
    config.dnsServer = dns_.address();
    InitClient(config);
  }
  ~ProcessClient() override { SetProxyURL(""); }

  Result<Fetched> fetchHere() {
    return get(ProxyClient(), origin_.url("/", "process-origin.test"));
  }

  FakeHttpServer origin_;
  FakeConnectProxy proxy_;
};

TEST_F(ProcessClient, StartsDirectThenUsesTheProxyOnceItIsSet) {
  ASSERT_TRUE(fetchHere().ok());
  EXPECT_TRUE(proxy_.seen().empty());
  SetProxyURL(proxy_.url());
  EXPECT_EQ(ProxyURL(), proxy_.url());
  auto proxied = fetchHere();
  ASSERT_TRUE(proxied.ok()) << proxied.error();
  EXPECT_EQ(proxied->body, "hello");
  EXPECT_EQ(proxy_.seen().size(), 1u);
  EXPECT_EQ(ProxyClient().timeout(), HttpClient::kTimeout);
}

TEST_F(ProcessClient, AProxySettingThatIsNoUrlMeansDirectConnections) {
  for (const char* setting : {"127.0.0.1:3128", "http://[::1", "%zz"}) {
    SetProxyURL(setting);
    auto fetched = fetchHere();
    ASSERT_TRUE(fetched.ok()) << setting << ": " << fetched.error();
  }
  EXPECT_TRUE(proxy_.seen().empty());
}

TEST_F(ProcessClient, AProxyOfAnotherKindFailsEveryRequest) {
  SetProxyURL("ftp://proxy.test:21");
  auto fetched = fetchHere();
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(), "Get \"" + origin_.url("/", "process-origin.test") +
                                 "\": proxyconnect tcp: unsupported proxy scheme \"ftp\"");
  EXPECT_EQ(origin_.requestCount(), 0u);
}

}  // namespace
}  // namespace waygate::client
