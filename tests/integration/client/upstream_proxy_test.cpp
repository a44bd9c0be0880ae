// With an upstream proxy every request goes through it: plain-HTTP targets as absolute-URI
// requests, HTTPS targets through CONNECT, SOCKS5 with the host name handed over. The proxy's own
// host name is resolved through the DNSCache; the targets' names are left to the proxy.
#include <gmock/gmock.h>

#include <cstdlib>

#include "base/http_token.hpp"
#include "client/request_head.hpp"
#include "client_fixture.hpp"
#include "fakes/fake_connect_proxy.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_socks5_proxy.hpp"
#include "fakes/test_certificates.hpp"

namespace waygate::client {
namespace {

using fakes::FakeConnectProxy;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using fakes::FakeSocks5Proxy;
using testing::ElementsAre;

class UpstreamProxies : public ClientFixture {
 protected:
  UpstreamProxies() {
    // Only the proxy's name gets a DNS address. The target names are mapped in the two proxies
    // alone, so a client that looked them up itself would fail.
    dns_.setAddresses("proxy.test", {"127.0.0.1"});
    // The first word of the body tells which of the two servers answered, and the path shows what
    // reached it.
    origin_.fallback(
        [](const FakeRequest& r) { return FakeResponse::text(200, "plain " + r.path()); });
    secure_.fallback(
        [](const FakeRequest& r) { return FakeResponse::text(200, "secure " + r.path()); });
    for (const char* name : {"origin.test", "secure.test"}) {
      http_.mapHost(name, "127.0.0.1");
      socks_.mapHost(name, "127.0.0.1");
    }
  }

  FakeHttpServer origin_;
  FakeHttpServer secure_{FakeHttpServer::Options{true, {"secure.test"}}};
  FakeConnectProxy http_;
  FakeSocks5Proxy socks_;
  const std::string caFile_ = fakes::TestCertificates::authority().caFile();
};

TEST_F(UpstreamProxies, PlainHttpGoesAsAnAbsoluteUriRequest) {
  http_.requireCredentials("user", "p@ss");
  // The @ of the password has to be escaped in the URL, where a bare one would end the
  // credentials. The client must decode %40 before building the header, so the proxy receives
  // p@ss.
  HttpClient c = clientVia(http_.url("user:p%40ss", "proxy.test"));
  const std::string url = origin_.url("/page?q=1", "origin.test");
  for (int i = 0; i < 2; ++i) {
    auto fetched = get(c, url);
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->body, "plain /page");
  }
  const auto seen = http_.seen();
  ASSERT_EQ(seen.size(), 2u);
  // The request line repeats the whole URL, scheme, host, port and query included, because the
  // proxy has nothing else to find the target by.
  EXPECT_EQ(seen[0].requestLine, "GET " + url + " HTTP/1.1");
  EXPECT_EQ(seen[0].header("Proxy-Authorization"), basicAuthorization("user", "p@ss"));
  EXPECT_EQ(dns_.queries("origin.test"), 0);  // the proxy resolves the target
  // The count is taken after two fetches and compared after a third. The test needs it to stand
  // still and does not depend on how many queries one lookup takes.
  const int proxyLookups = dns_.queries("proxy.test");
  EXPECT_GT(proxyLookups, 0);
  ASSERT_TRUE(get(c, url).ok());
  EXPECT_EQ(dns_.queries("proxy.test"), proxyLookups);  // cached like any other host
}

// A proxy that takes the first Proxy-Authorization would otherwise let the caller pick the account.
TEST_F(UpstreamProxies, TheCallersProxyHeadersNeverReachTheProxy) {
  const std::string url = origin_.url("/page", "origin.test");
  const std::string chosen = basicAuthorization("client", "chosen");
  auto fetchWithProxyHeaders = [&](const HttpClient& c) {
    UpstreamRequest request;
    request.url = url;
    request.headers.add("Proxy-Authorization", chosen);
    request.headers.add("Proxy-Connection", "keep-alive");
    return fetch(c, std::move(request));
  };
  // Collects each matching field whatever its case, so a caller's value sent next to the client's
  // own would show up as a second element.
  auto valuesOf = [](const FakeConnectProxy::Seen& seen, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [field, value] : seen.headers) {
      if (equalsIgnoreCase(field, name)) {
        values.push_back(value);
      }
    }
    return values;
  };

  // The caller's account differs from the one in the proxy URL. The proxy accepts only op, so the
  // 200 already shows whose credentials were used, and the list below shows that they came alone.
  http_.requireCredentials("op", "secret");
  auto fetched = fetchWithProxyHeaders(clientVia(http_.url("op:secret", "proxy.test")));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->status, 200);
  ASSERT_EQ(http_.seen().size(), 1u);
  EXPECT_THAT(valuesOf(http_.seen()[0], "Proxy-Authorization"),
              ElementsAre(basicAuthorization("op", "secret")));
  EXPECT_THAT(valuesOf(http_.seen()[0], "Proxy-Connection"), testing::IsEmpty());

  FakeConnectProxy open;  // a proxy without credentials gets none at all
  open.mapHost("origin.test", "127.0.0.1");
  ASSERT_TRUE(fetchWithProxyHeaders(clientVia(open.url("", "proxy.test"))).ok());
  ASSERT_EQ(open.seen().size(), 1u);
  EXPECT_THAT(valuesOf(open.seen()[0], "Proxy-Authorization"), testing::IsEmpty());
  EXPECT_THAT(valuesOf(open.seen()[0], "Proxy-Connection"), testing::IsEmpty());

  // Without a proxy they are the caller's headers like any other, and go to the target.
  dns_.setAddresses("origin.test", {"127.0.0.1"});
  // The same request without a proxy: the origin must see both headers unchanged, so the client
  // may strip them only on the way to a proxy.
  ASSERT_TRUE(fetchWithProxyHeaders(client()).ok());
  EXPECT_EQ(origin_.lastRequest().header("Proxy-Authorization"), chosen);
  EXPECT_EQ(origin_.lastRequest().header("Proxy-Connection"), "keep-alive");
}

TEST_F(UpstreamProxies, HttpsGoesThroughATunnel) {
  http_.requireCredentials("user", "secret");
  HttpClient c = clientVia(http_.url("user:secret", "proxy.test"), caFile_);
  const std::string url = secure_.url("/inside", "secure.test");
  // Two exchanges share this connection: a CONNECT that the proxy reads, then TLS with secure.test
  // inside the tunnel, verified with the CA file.
  auto fetched = get(c, url);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "secure /inside");
  const auto seen = http_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].requestLine,
            "CONNECT secure.test:" + std::to_string(secure_.port()) + " HTTP/1.1");
  EXPECT_EQ(seen[0].header("Proxy-Authorization"), basicAuthorization("user", "secret"));
  // Inside the tunnel the client talks to the target itself, so the request line holds only the
  // path, and the proxy credentials stay behind in the CONNECT.
  EXPECT_EQ(secure_.lastRequest().requestLine, "GET /inside HTTP/1.1");
  EXPECT_FALSE(secure_.lastRequest().hasHeader("Proxy-Authorization"));
  EXPECT_EQ(dns_.queries("secure.test"), 0);
}

TEST_F(UpstreamProxies, ARefusedTunnelFailsWithTheProxysReason) {
  http_.refuseTunnels(403);
  HttpClient c = clientVia(http_.url(), caFile_);
  const std::string url = secure_.url("/", "secure.test");
  auto fetched = get(c, url);
  ASSERT_FALSE(fetched.ok());
  // The error is the reason phrase of the proxy's answer, without the "proxyconnect tcp" prefix
  // that failures to reach or set up the proxy carry.
  EXPECT_EQ(fetched.error(), "Get \"" + url + "\": Forbidden");
  // Zero lifts the forced refusal, so the next failure can come only from the wrong password.
  http_.refuseTunnels(0);
  http_.requireCredentials("user", "right");
  HttpClient wrong = clientVia(http_.url("user:wrong"), caFile_);
  EXPECT_EQ(get(wrong, url).error(), "Get \"" + url + "\": Proxy Authentication Required");
}

TEST_F(UpstreamProxies, AnHttpsProxyCarriesBothKindsOfTarget) {
  FakeConnectProxy::Options options;
  options.tls = true;
  // The certificate has to name proxy.test, the host in the proxy URL. The one CA file then serves
  // both TLS sessions: the one to the proxy and, for secure.test, the one nested in its tunnel.
  options.certificateNames = {"proxy.test"};
  FakeConnectProxy tlsProxy(options);
  tlsProxy.mapHost("origin.test", "127.0.0.1");
  tlsProxy.mapHost("secure.test", "127.0.0.1");
  tlsProxy.requireCredentials("user", "pw");
  HttpClient c = clientVia(tlsProxy.url("user:pw", "proxy.test"), caFile_);
  auto plain = get(c, origin_.url("/a", "origin.test"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->body, "plain /a");
  auto secure = get(c, secure_.url("/b", "secure.test"));
  ASSERT_TRUE(secure.ok()) << secure.error();
  EXPECT_EQ(secure->body, "secure /b");
  ASSERT_EQ(tlsProxy.seen().size(), 2u);
  // Entry 1 is the HTTPS fetch. TLS to the proxy does not change the rule that only HTTPS targets
  // need a CONNECT.
  EXPECT_TRUE(tlsProxy.seen()[1].requestLine.starts_with("CONNECT secure.test:"));

  // Without the CA file it is the proxy's certificate that fails. The target is plain HTTP, so the
  // prefix is what tells the reader which connection was at fault.
  HttpClient untrusting = clientVia(tlsProxy.url("user:pw", "proxy.test"));
  const std::string url = origin_.url("/", "origin.test");
  EXPECT_EQ(get(untrusting, url).error(),
            "Get \"" + url +
                "\": proxyconnect tcp: tls: failed to verify certificate: x509: certificate "
                "signed by unknown authority");
}

// The parameter is the scheme of the proxy URL; each test below runs once per scheme on a fresh
// fixture.
class Socks5 : public UpstreamProxies, public testing::WithParamInterface<const char*> {};

TEST_P(Socks5, HandsTheHostNameToTheProxyWithCredentials) {
  socks_.requireCredentials("alice", "s3cret");
  HttpClient c = clientVia(socks_.url(GetParam(), "alice:s3cret"), caFile_);
  auto plain = get(c, origin_.url("/via-socks", "origin.test"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->body, "plain /via-socks");
  auto secure = get(c, secure_.url("/via-socks", "secure.test"));
  ASSERT_TRUE(secure.ok()) << secure.error();
  EXPECT_EQ(secure->body, "secure /via-socks");
  // The proxy got names, not addresses, in the order of the fetches. Unlike the HTTP proxy, it is
  // given a host and port for the plain target as well.
  EXPECT_THAT(socks_.targets(), ElementsAre("origin.test:" + std::to_string(origin_.port()),
                                            "secure.test:" + std::to_string(secure_.port())));
  EXPECT_EQ(socks_.credentialsSeen().front(),
            std::make_pair(std::string("alice"), std::string("s3cret")));
  EXPECT_EQ(dns_.queries("origin.test") + dns_.queries("secure.test"), 0);
}

TEST_P(Socks5, WithoutCredentialsWhenTheProxyAsksForNone) {
  HttpClient c = clientVia(socks_.url(GetParam()), caFile_);
  auto plain = get(c, origin_.url("/open", "origin.test"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->body, "plain /open");
  auto secure = get(c, secure_.url("/open", "secure.test"));
  ASSERT_TRUE(secure.ok()) << secure.error();
  EXPECT_EQ(secure->body, "secure /open");
  // A URL without credentials must not make the client offer any, not even empty ones.
  EXPECT_TRUE(socks_.credentialsSeen().empty());
  EXPECT_EQ(socks_.targets().size(), 2u);
}

TEST_P(Socks5, WrongCredentialsFailAsAProxyFailure) {
  socks_.requireCredentials("alice", "s3cret");
  HttpClient c = clientVia(socks_.url(GetParam(), "alice:guess"));
  const std::string url = origin_.url("/", "origin.test");
  auto fetched = get(c, url);
  ASSERT_FALSE(fetched.ok());
  // Only the prefix is fixed, so the test does not depend on how the SOCKS5 refusal is worded.
  EXPECT_TRUE(fetched.error().starts_with("Get \"" + url + "\": proxyconnect tcp: "))
      << fetched.error();
  // A rejected login must end the request; the client may not go on to the origin by another
  // route.
  EXPECT_EQ(origin_.requestCount(), 0u);
}

// Both schemes must meet the same expectations, so plain socks5 also leaves the name to the proxy
// instead of resolving it locally.
INSTANTIATE_TEST_SUITE_P(Schemes, Socks5, testing::Values("socks5", "socks5h"));

TEST_F(UpstreamProxies, AnUnreachableProxyIsAProxyFailure) {
  std::uint16_t closedPort = 0;
  {
    // The server exists only to obtain a port number. It is gone at the end of the block, so
    // connecting there is refused.
    FakeHttpServer gone;
    closedPort = gone.port();
  }
  HttpClient c = clientVia("http://127.0.0.1:" + std::to_string(closedPort));
  const std::string url = origin_.url("/", "origin.test");
  auto fetched = get(c, url);
  ASSERT_FALSE(fetched.ok());
  // The text is layered: the requested URL, the proxy stage, then the dial with the proxy's
  // address. The origin's address does not appear.
  EXPECT_EQ(fetched.error(), "Get \"" + url + "\": proxyconnect tcp: dial tcp 127.0.0.1:" +
                                 std::to_string(closedPort) + ": connect: connection refused");
  // This one fails a step earlier, at the lookup, so the message names the host and the DNS server
  // but no address dialled.
  HttpClient unresolvable = clientVia("http://nx-proxy.test:3128");
  EXPECT_EQ(get(unresolvable, url).error(),
            "Get \"" + url +
                "\": proxyconnect tcp: dial tcp: lookup nx-proxy.test on 192.0.2.53:53: no such "
                "host");
}

// Sets environment variables for the length of a test.
class ScopedEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive the change. A variable that was not set is kept as nullopt, which differs
    // from one set to an empty value.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // Undone newest first, so a name set twice ends at its original value: with x replaced by a
    // and then b, the list holds x, a, and the restore writes a, then x.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UpstreamProxies, ProxyVariablesOfTheEnvironmentAreIgnored) {
  ScopedEnvironment environment;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    environment.set(name, http_.url());
  }
  // If these were honoured, origin.test would bypass the proxy chosen further down, so they test
  // the opposite mistake from the variables above.
  environment.set("no_proxy", "origin.test");
  environment.set("NO_PROXY", "origin.test");
  // Direct connections need the targets in DNS, which the fixture leaves out on purpose for the
  // proxied tests.
  dns_.setAddresses("origin.test", {"127.0.0.1"});
  dns_.setAddresses("secure.test", {"127.0.0.1"});

  HttpClient direct = client(HttpClient::kTimeout, caFile_);
  EXPECT_TRUE(get(direct, origin_.url("/", "origin.test")).ok());
  EXPECT_TRUE(get(direct, secure_.url("/", "secure.test")).ok());
  EXPECT_TRUE(http_.seen().empty());

  // A second proxy, separate from the one in the environment, so that the two seen() lists show
  // which setting the client obeyed.
  FakeConnectProxy chosen;
  chosen.mapHost("origin.test", "127.0.0.1");
  HttpClient proxied = clientVia(chosen.url());
  EXPECT_TRUE(get(proxied, origin_.url("/", "origin.test")).ok());
  EXPECT_EQ(chosen.seen().size(), 1u);  // no_proxy does not exempt the target
  EXPECT_TRUE(http_.seen().empty());
}

}  // namespace
}  // namespace waygate::client
