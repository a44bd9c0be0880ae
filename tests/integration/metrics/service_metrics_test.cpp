// The metrics of the whole service in-process, scraped and parsed as Prometheus does, moving as
// requests are made: proxied requests and their bytes, searches against the fake preview host,
// and upstream failures of every kind. The counts are the process's, so every check compares a
// scrape after the requests with one before.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "client/http_client.hpp"
#include "client/proxy_client.hpp"
#include "dns/cached_resolver.hpp"
#include "dns/dns_cache.hpp"
#include "dns/dns_resolver.hpp"
#include "fakes/content_encoding.hpp"
#include "fakes/fake_http.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/run_awaitable.hpp"
#include "support/metrics_endpoint.hpp"
#include "support/process.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::getRequest;
using testing::MetricSamples;
using testing::RawConnection;

const std::string kProxyRoute = R"(route="/api/proxy/*proxyPath")";

std::string requests(const std::string& route, int status) {
  return fmt::format(R"(waygate_http_requests_total{{route="{}",status="{}"}})", route, status);
}

std::string failures(const std::string& kind) {
  return fmt::format(R"(waygate_upstream_failures_total{{kind="{}"}})", kind);
}

// A host name the DNS cache has never seen, in this process.
std::string freshName() {
  static std::atomic<int> made{0};
  return fmt::format("origin{}.metrics.test", ++made);
}

// How much each sample moved from one scrape to the next.
struct Moves {
  const MetricSamples& before;
  const MetricSamples& after;
  double operator[](const std::string& sample) const { return after[sample] - before[sample]; }
};

class ServiceMetrics : public ::testing::Test {
 protected:
  ServiceMetrics() {
    fixture.dns.setAddresses(host, {"127.0.0.1"});
    // Each answer closes its connection, so that every request dials (and looks the name up).
    origin.route("/data", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(200, std::string(1000, 'd'));
      response.close = true;
      return response;
    });
    origin.route("/kept", [](const FakeRequest&) { return FakeResponse::text(200, "kept"); });
    origin.route("/missing", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(404, "no such thing");
      response.close = true;
      return response;
    });
    origin.route("/hang-up", [](const FakeRequest&) {
      FakeResponse response;
      response.hangUp = true;
      return response;
    });
  }

  // "/api/proxy/http://<host>:<origin port><path>"
  std::string proxied(const std::string& path, const std::string& scheme = "http") const {
    return fmt::format("/api/proxy/{}://{}:{}{}", scheme, host, origin.port(), path);
  }

  testing::ServiceFixture fixture;
  fakes::FakeHttpServer origin;
  testing::MetricsEndpoint metrics;
  const std::string host = freshName();
};

TEST_F(ServiceMetrics, ProxiedRequestsMoveRequestsLatencyBytesDnsCacheAndConnections) {
  const std::string playlist = "#EXTM3U\n#EXTINF:10,\nseg1.ts\n#EXT-X-ENDLIST\n";
  const std::string rewrittenPlaylist = fmt::format(
      "#EXTM3U\n#EXTINF:10,\nhttp://{}:{}/live/seg1.ts\n#EXT-X-ENDLIST\n", host, origin.port());
  const std::string compressed = fakes::encodeContent("gzip", playlist);
  origin.route("/live/index.m3u8", [&](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, compressed);
    response.headers = {{"Content-Type", "application/vnd.apple.mpegurl"},
                        {"Content-Encoding", "gzip"}};
    response.close = true;
    return response;
  });
  const MetricSamples before = metrics.scrape();

  RawConnection client(fixture.port());
  const struct {
    std::string target;
    std::string headers;
    int status;
    std::size_t bodySize;
  } exchanges[] = {
      {proxied("/data"), "", 200, 1000},
      {proxied("/data"), "", 200, 1000},
      {proxied("/missing"), "", 404, 13},
      {"/api/proxy/m3u8/" + proxied("/live/index.m3u8").substr(11), "Accept-Encoding: gzip\r\n",
       200, rewrittenPlaylist.size()},
      {"/md5/", "", 200, 20},
      {"/nowhere", "", 404, 18},
  };
  for (const auto& e : exchanges) {
    client.send(getRequest(e.target, e.headers));
    auto answer = client.read();
    ASSERT_EQ(answer.status, e.status) << e.target;
    ASSERT_EQ(answer.body.size(), e.bodySize) << e.target << ": " << answer.body;
  }
  // A request is counted just before its access line is written.
  fixture.server->waitForAccessLog(std::size(exchanges));
  const MetricSamples during = metrics.scrape();
  const Moves moved{before, during};

  EXPECT_EQ(moved[requests("/api/proxy/*proxyPath", 200)], 3);
  EXPECT_EQ(moved[requests("/api/proxy/*proxyPath", 404)], 1);
  EXPECT_EQ(moved[requests("/md5/", 200)], 1);
  EXPECT_EQ(moved[requests("not_found", 404)], 1);
  // Every request of the proxy route in its latency histogram, the buckets cumulative.
  const std::string histogram = "waygate_http_request_duration_seconds";
  EXPECT_EQ(during.types.at(histogram), "histogram");
  EXPECT_EQ(moved[histogram + "_count{" + kProxyRoute + "}"], 4);
  EXPECT_GT(moved[histogram + "_sum{" + kProxyRoute + "}"], 0);
  double below = 0;
  for (const char* bound : {"0.001", "0.002", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25",
                            "0.5", "1", "2.5", "5", "10", "+Inf"}) {
    const double count =
        during[fmt::format("{}_bucket{{le=\"{}\",{}}}", histogram, bound, kProxyRoute)];
    EXPECT_GE(count, below) << bound;
    below = count;
  }
  EXPECT_EQ(below, during[histogram + "_count{" + kProxyRoute + "}"]);
  // Bytes: the playlist is read compressed and sent rewritten.
  EXPECT_EQ(moved["waygate_proxy_received_bytes_total"],
            static_cast<double>(2000 + 13 + compressed.size()));
  EXPECT_EQ(moved["waygate_proxy_sent_bytes_total"],
            static_cast<double>(2000 + 13 + rewrittenPlaylist.size()));
  // Four dials of one new name: looked up once, then found in the cache.
  EXPECT_EQ(moved[R"(waygate_dns_cache_lookups_total{result="miss"})"], 1);
  EXPECT_EQ(moved[R"(waygate_dns_cache_lookups_total{result="hit"})"], 3);
  EXPECT_EQ(during.types.at("waygate_http_connections_open"), "gauge");
  EXPECT_EQ(moved["waygate_http_connections_open"], 1);
  // Every upstream connection was closed after its answer: none left in the pool.
  EXPECT_EQ(moved["waygate_upstream_connections_open"], 0);

  // A connection kept alive stays in the pool, idle; the client's closes.
  client.send(getRequest(proxied("/kept")));
  EXPECT_EQ(client.read().status, 200);
  fixture.server->waitForAccessLog(std::size(exchanges) + 1);
  client.close();
  MetricSamples after = metrics.scrape();
  for (int attempt = 0; attempt < 50 && after["waygate_http_connections_open"] !=
                                            before["waygate_http_connections_open"];
       ++attempt) {
    std::this_thread::sleep_for(20ms);
    after = metrics.scrape();
  }
  const Moves pooled{before, after};
  EXPECT_EQ(pooled["waygate_upstream_connections_open"], 1);
  EXPECT_EQ(pooled["waygate_upstream_connections_idle"], 1);
  EXPECT_EQ(pooled["waygate_http_connections_open"], 0);
  EXPECT_EQ(pooled[failures("dns")] + pooled[failures("connect")] + pooled[failures("tls")] +
                pooled[failures("timeout")] + pooled[failures("proxy")] + pooled[failures("other")],
            0);
}

// Heads refused before routing have no route; they are counted under "refused".
TEST_F(ServiceMetrics, RefusedRequestHeadsAreCountedWithTheirStatus) {
  std::string manyFields;
  for (int i = 0; i < 150; ++i) {
    manyFields += fmt::format("X-Field-{}: {}\r\n", i, i);
  }
  const MetricSamples before = metrics.scrape();
  EXPECT_EQ(testing::rawExchange(fixture.port(), getRequest("/md5/", manyFields)).status, 431);
  EXPECT_EQ(testing::rawExchange(fixture.port(), "GET no-slash HTTP/1.1\r\nHost: x\r\n\r\n").status,
            400);
  const Moves moved{before, metrics.scrape()};
  EXPECT_EQ(moved[requests("refused", 431)], 1);
  EXPECT_EQ(moved[requests("refused", 400)], 1);
  EXPECT_EQ(moved[requests("/md5/", 200)], 0);
}

TEST_F(ServiceMetrics, SearchesCountChannelOutcomesAndPageCacheLookups) {
  testing::ServiceFixture cached([](service::Config& config) { config.searchCacheTtl = 1min; });
  auto page = [](const std::string& name) {
    return [name](const FakeRequest&) {
      std::ifstream file(std::string(WAYGATE_TEST_DATA) + "/search/" + name, std::ios::binary);
      return FakeResponse::text(200, std::string(std::istreambuf_iterator<char>(file), {}));
    };
  };
  cached.preview.route("/s/films", page("channel_page.html"));
  cached.preview.route("/s/quiet", page("no_messages.html"));
  cached.preview.route("/s/ghost", page("channel_not_found.html"));
  cached.preview.route("/s/busy", page("too_many_requests.html"));
  cached.preview.route("/s/limited",
                       [](const FakeRequest&) { return FakeResponse::text(429, "slow down"); });
  cached.preview.route("/s/gone", [](const FakeRequest&) {
    FakeResponse response;
    response.hangUp = true;
    return response;
  });
  const MetricSamples before = metrics.scrape();
  // A name given twice counts twice, found or failed; the second search finds the pages fetched
  // by the first (failures are not kept).
  for (const char* channels :
       {"films,quiet,ghost,busy,limited,gone,films,ghost", "films,quiet,gone"}) {
    auto answer = testing::rawExchange(
        cached.port(), getRequest(fmt::format("/?keyword=dune&channelUsername={}", channels)));
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  cached.server->waitForAccessLog(2);
  const MetricSamples after = metrics.scrape();
  const Moves moved{before, after};

  auto outcome = [&](const char* name) {
    return moved[fmt::format(R"(waygate_search_channels_total{{outcome="{}"}})", name)];
  };
  EXPECT_EQ(outcome("found"), 3);
  EXPECT_EQ(outcome("empty"), 2);
  EXPECT_EQ(outcome("not_found"), 2);
  EXPECT_EQ(outcome("rate_limited"), 2);
  EXPECT_EQ(outcome("error"), 2);
  auto lookups = [&](const char* result) {
    return moved[fmt::format(
        R"(waygate_search_page_cache_lookups_total{{cache="memory",result="{}"}})", result)];
  };
  EXPECT_EQ(lookups("miss"), 6 + 1);
  EXPECT_EQ(lookups("hit"), 2);
  EXPECT_EQ(moved[R"(waygate_search_page_cache_lookups_total{cache="redis",result="miss"})"], 0);
  EXPECT_EQ(moved[requests("/", 200)], 2);
  // The preview host hanging up twice is an upstream failure of its own kind.
  EXPECT_EQ(moved[failures("other")], 2);
}

// Each way an upstream request can fail on loopback, counted under its own kind and no other.
TEST_F(ServiceMetrics, UpstreamFailuresAreCountedByKind) {
  // A port that refuses connections for the whole test: bound but never listening, so that none
  // of the servers started below can be given it (a port only free a moment ago could be).
  boost::asio::io_context portIo;
  const boost::asio::ip::tcp::socket heldPort(
      portIo, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  const unsigned short closedPort = heldPort.local_endpoint().port();
  testing::ServiceFixture viaProxy([&](service::Config& config) {
    config.proxyUrl = fmt::format("http://127.0.0.1:{}", closedPort);
  });
  testing::ServiceFixture guarded([](service::Config& config) { config.allowedTargets.clear(); });
  fakes::FakeHttpServer silent;
  silent.fallback([](const FakeRequest&) {
    FakeResponse response;
    response.silent = true;
    return response;
  });
  // The service's client waits ten seconds; one of a second does the same sooner.
  dns::DnsSettings dns;
  dns.server = fixture.dns.address();
  const client::HttpClient impatient(
      client::createBaseTransport(dns::CachedDialer(std::make_shared<const dns::CachedResolver>(
                                      dns::DNSCache::shared(), dns::createDNSResolver(dns))),
                                  ""),
      300ms);

  const struct {
    std::string kind;
    std::function<void()> fail;
  } cases[] = {
      {"dns",
       [&] {
         auto answer = testing::rawExchange(
             fixture.port(), getRequest(fmt::format("/api/proxy/http://{}/", freshName())));
         EXPECT_EQ(answer.status, 500) << answer.body;
       }},
      {"connect",
       [&] {
         auto answer = testing::rawExchange(
             fixture.port(),
             getRequest(fmt::format("/api/proxy/http://127.0.0.1:{}/", closedPort)));
         EXPECT_EQ(answer.status, 500) << answer.body;
       }},
      {"tls",
       [&] {
         auto answer = testing::rawExchange(fixture.port(), getRequest(proxied("/data", "https")));
         EXPECT_EQ(answer.status, 500) << answer.body;
       }},
      {"proxy",
       [&] {
         auto answer =
             testing::rawExchange(viaProxy.port(), getRequest("/api/proxy/" + origin.url("/kept")));
         EXPECT_EQ(answer.status, 500) << answer.body;
       }},
      {"other",
       [&] {
         auto answer = testing::rawExchange(fixture.port(), getRequest(proxied("/hang-up")));
         EXPECT_EQ(answer.status, 500) << answer.body;
       }},
      {"refused",
       [&] {
         auto answer = testing::rawExchange(
             guarded.port(),
             getRequest(fmt::format("/api/proxy/http://127.0.0.1:{}/", closedPort)));
         EXPECT_EQ(answer.status, 403) << answer.body;
       }},
      {"timeout",
       [&] {
         boost::asio::io_context io;
         client::UpstreamRequest request;
         request.url = silent.url("/");
         auto sent = fakes::runAwaitable(io, impatient.send(std::move(request)));
         EXPECT_FALSE(sent.ok());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const MetricSamples before = metrics.scrape();
    c.fail();  // counted before the error answer goes out
    const MetricSamples after = metrics.scrape();
    const Moves moved{before, after};
    for (const char* kind : {"dns", "connect", "tls", "timeout", "proxy", "other", "refused"}) {
      EXPECT_EQ(moved[failures(kind)], kind == c.kind ? 1 : 0) << kind;
    }
  }
}

}  // namespace
}  // namespace waygate
