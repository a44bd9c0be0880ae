// Every connection is dialed through the DNSCache and the stub resolver, which asks only the
// fixed DNS server (here a fake one) and follows the resolver configuration of the machine.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <thread>

#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"
#include "support/pause.hpp"

namespace waygate::client {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
namespace asio = boost::asio;

class DnsDialing : public ClientFixture {
 protected:
  // The origin closes every connection after its answer, so that each request dials anew (a
  // pooled connection is not dialed, and needs no lookup).
  DnsDialing() {
    origin_.fallback([](const fakes::FakeRequest& r) {
      FakeResponse response = FakeResponse::text(200, r.path());
      response.close = true;
      return response;
    });
  }

  FakeHttpServer origin_;
};

TEST_F(DnsDialing, OneExchangePerHostAndHour) {
  dns_.setAddresses("origin.test", {"127.0.0.1"});
  HttpClient c = client();
  ASSERT_TRUE(get(c, origin_.url("/1", "origin.test")).ok());
  const int firstExchange = dns_.queries("origin.test");
  EXPECT_GT(firstExchange, 0);
  ASSERT_TRUE(get(c, origin_.url("/2", "origin.test")).ok());
  now_ += 1h;  // the last instant of the entry
  ASSERT_TRUE(get(c, origin_.url("/3", "origin.test")).ok());
  EXPECT_EQ(dns_.queries("origin.test"), firstExchange);
  now_ += 1s;
  auto late = get(c, origin_.url("/4", "origin.test"));
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(late->body, "/4");
  EXPECT_EQ(dns_.queries("origin.test"), 2 * firstExchange);
}

TEST_F(DnsDialing, AFailingNameIsAskedAgainEveryTime) {
  HttpClient c = client();
  const std::string url = origin_.url("/", "nx.test");
  int asked = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto fetched = get(c, url);
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(),
              "Get \"" + url + "\": dial tcp: lookup nx.test on 192.0.2.53:53: no such host");
    EXPECT_GT(dns_.queries("nx.test"), asked);
    asked = dns_.queries("nx.test");
  }
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_EQ(origin_.requestCount(), 0u);
}

TEST_F(DnsDialing, AnIpLiteralNeverTouchesTheCache) {
  HttpClient c = client();
  auto fetched = get(c, origin_.url("/literal"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "/literal");
  EXPECT_EQ(dns_.totalQueries(), 0);
  EXPECT_EQ(cache_.size(), 0u);
}

TEST_F(DnsDialing, OnlyTheFirstAddressIsDialed) {
  // Nothing listens on 127.0.0.2 at the origin's port.
  dns_.setAddresses("first-refuses.test", {"127.0.0.2", "127.0.0.1"});
  dns_.setAddresses("first-answers.test", {"127.0.0.1", "127.0.0.2"});
  HttpClient c = client();
  auto refused = get(c, origin_.url("/", "first-refuses.test"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Get \"" + origin_.url("/", "first-refuses.test") +
                                 "\": dial tcp 127.0.0.2:" + std::to_string(origin_.port()) +
                                 ": connect: connection refused");
  EXPECT_TRUE(get(c, origin_.url("/", "first-answers.test")).ok());
}

TEST_F(DnsDialing, AnIpv6AddressIsDialedToo) {
  FakeHttpServer::Options options;
  options.bindAddress = "::1";
  FakeHttpServer origin6(options);
  origin6.fallback([](const fakes::FakeRequest& r) { return FakeResponse::text(200, r.path()); });
  dns_.setAddresses("v6.test", {"::1"});
  dns_.setAddresses("v6-refuses.test", {"::1"});
  HttpClient c = client();
  auto named = get(c, origin6.url("/named", "v6.test"));
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(named->body, "/named");
  auto literal = get(c, origin6.url("/literal"));
  ASSERT_TRUE(literal.ok()) << literal.error();
  EXPECT_EQ(origin6.lastRequest().header("Host"), "[::1]:" + std::to_string(origin6.port()));
  const std::string port = std::to_string(origin_.port());  // nothing listens on [::1] there
  EXPECT_EQ(get(c, origin_.url("/", "v6-refuses.test")).error(),
            "Get \"" + origin_.url("/", "v6-refuses.test") + "\": dial tcp [::1]:" + port +
                ": connect: connection refused");
}

TEST_F(DnsDialing, FollowsTheHostsFileAndTheSearchList) {
  writeResolvConf("search corp.test\nnameserver 192.0.2.53\noptions ndots:1\n");
  dns_.setAddresses("intranet.corp.test", {"127.0.0.1"});
  HttpClient c = client();
  EXPECT_TRUE(get(c, origin_.url("/", "localhost")).ok());
  EXPECT_EQ(dns_.totalQueries(), 0);  // answered by the hosts file
  auto searched = get(c, origin_.url("/", "intranet"));
  ASSERT_TRUE(searched.ok()) << searched.error();
  EXPECT_GT(dns_.queries("intranet.corp.test"), 0);
}

TEST_F(DnsDialing, OnionNamesAreNeverSent) {
  HttpClient c = client();
  EXPECT_FALSE(get(c, origin_.url("/", "hidden.onion")).ok());
  EXPECT_EQ(dns_.totalQueries(), 0);
}

TEST_F(DnsDialing, AServerThatMisbehavesOrStaysSilent) {
  HttpClient c = client();
  dns_.setMode(fakes::FakeDnsServer::Mode::garbage);
  auto garbage = get(c, origin_.url("/", "garbage.test"));
  ASSERT_FALSE(garbage.ok());
  EXPECT_TRUE(garbage.error().ends_with("lookup garbage.test on 192.0.2.53:53: server misbehaving"))
      << garbage.error();
  dns_.setMode(fakes::FakeDnsServer::Mode::silent);
  auto silent = get(c, origin_.url("/", "silent.test"));  // one try of 500 ms
  ASSERT_FALSE(silent.ok());
  EXPECT_TRUE(silent.error().ends_with("lookup silent.test on 192.0.2.53:53: i/o timeout"))
      << silent.error();
}

TEST_F(DnsDialing, ALookupStillRunningAtTheDeadlineEndsTheRequest) {
  dns_.setMode(fakes::FakeDnsServer::Mode::silent);
  HttpClient c = client(200ms);  // shorter than the resolver's own 500 ms try
  auto fetched = get(c, origin_.url("/", "slow.test"));
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(),
            "Get \"" + origin_.url("/", "slow.test") + "\": " + std::string(kHeadTimeout));
}

// The loop is held up while the answer arrives, so that when it runs again the answer and the
// deadline are both past: whichever of them it sees first, no connection is opened for a request
// that has given up.
TEST_F(DnsDialing, AnAnswerSeenOnlyAfterTheDeadlineDialsNothing) {
  dns_.setAddresses("late.test", {"127.0.0.1"});
  HttpClient c = client(200ms);
  const std::string url = origin_.url("/", "late.test");
  std::string outcome;
  auto fetchOnce = [&]() -> asio::awaitable<void> {
    UpstreamRequest request;
    request.url = url;
    auto response = co_await c.send(std::move(request));
    outcome = response ? "answered" : response.error();
  };
  asio::co_spawn(io_, fetchOnce(), asio::detached);  // runs until it waits for the answer
  asio::post(io_, [] { std::this_thread::sleep_for(400ms); });
  fakes::runAwaitable(io_, testing::pause(200ms));
  EXPECT_GT(dns_.queries("late.test"), 0);
  EXPECT_TRUE(outcome.starts_with("Get \"" + url + "\": ")) << outcome;
  EXPECT_EQ(origin_.connections(), 0u);
}

}  // namespace
}  // namespace waygate::client
