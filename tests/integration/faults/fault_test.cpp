// The service under faults: upstreams, DNS and proxies that misbehave, clients that go away, many
// idle connections. Each case gets the answer it should (or that one connection closes), the
// health route keeps answering, and nothing is left open afterwards.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_http.hpp"
#include "support/descriptors.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::getRequest;
using testing::RawConnection;
using testing::rawExchange;

class Faults : public ::testing::Test {
 protected:
  Faults() {
    origin.route("/reset", [](const FakeRequest&) {
      FakeResponse response;
      response.generatedBytes = 4 << 20;
      response.resetAfter = 256 * 1024;
      return response;
    });
    origin.route("/malformed", [](const FakeRequest&) {
      FakeResponse response;
      response.raw = "HTTP/1.1 2OO Fine\r\nContent-Length: nope\r\n\r\nbody";
      return response;
    });
    origin.route("/silent", [](const FakeRequest&) {
      // Says nothing for longer than the client waits, then hangs up.
      FakeResponse response;
      response.delay = kTimeout * 3;
      response.hangUp = true;
      return response;
    });
    origin.route("/hangup", [](const FakeRequest&) {
      FakeResponse response;
      response.hangUp = true;
      return response;
    });
    origin.route("/slow", [](const FakeRequest&) {
      FakeResponse response;
      response.generatedBytes = 8 << 20;
      response.writeSize = 16 * 1024;
      response.writeDelay = std::chrono::milliseconds(20);
      return response;
    });
    fixture.dns.setAddresses("origin.test", {"127.0.0.1"});
  }

  std::string proxied(std::string_view path, std::string_view host = "127.0.0.1") {
    return "/api/proxy/" + origin.url(path, host);
  }

  void expectHealthy() {
    auto health = rawExchange(fixture.port(), getRequest("/md5/"));
    EXPECT_EQ(health.status, 200);
  }

  // The outbound client's time-out, short so that the cases that wait it out take a moment.
  static constexpr std::chrono::milliseconds kTimeout{1000};

  testing::ServiceFixture fixture{
      [](service::Config& config) { config.outboundTimeout = kTimeout; }};
  fakes::FakeHttpServer origin;
};

std::string errorOf(const testing::RawResponse& response) {
  return response.body.substr(0, response.body.find("\": "));
}

TEST_F(Faults, MisbehavingUpstreamsGetTheirAnswersAndLeaveNothingOpen) {
  // Warm up what each worker loop opens once, on first use: its DNS channel. Connections go to
  // the loops in turn.
  expectHealthy();
  for (int worker = 0; worker < 2; ++worker) {
    auto warmUp = rawExchange(fixture.port(), getRequest(proxied("/hangup", "origin.test")));
    EXPECT_EQ(warmUp.status, 500);
  }
  const size_t before = testing::stableDescriptors();

  {
    RawConnection client(fixture.port());
    client.send(getRequest(proxied("/reset")));
    auto response = client.read();
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.complete);
    EXPECT_TRUE(client.closedByPeer());
  }
  expectHealthy();

  auto malformed = rawExchange(fixture.port(), getRequest(proxied("/malformed")));
  EXPECT_EQ(malformed.status, 500);
  EXPECT_TRUE(malformed.body.starts_with(R"({"error":"Get \")")) << malformed.body;
  expectHealthy();

  auto hangup = rawExchange(fixture.port(), getRequest(proxied("/hangup", "origin.test")));
  EXPECT_EQ(hangup.status, 500);
  EXPECT_NE(hangup.body.find("origin.test"), std::string::npos) << hangup.body;
  expectHealthy();

  {
    // Answers nothing: the request gives up at the overall deadline, while the service goes on.
    RawConnection client(fixture.port(), std::chrono::seconds(30));
    client.send(getRequest(proxied("/silent")));
    expectHealthy();
    auto response = client.read();
    EXPECT_EQ(response.status, 500);
    EXPECT_NE(response.body.find("awaiting headers"), std::string::npos) << response.body;
  }

  {
    // Clients that leave in the middle of a stream and of a search.
    RawConnection streaming(fixture.port());
    streaming.send(getRequest(proxied("/slow")));
    fixture.preview.fallback([](const FakeRequest&) {
      FakeResponse response;
      response.delay = std::chrono::milliseconds(500);
      response.hangUp = true;
      return response;
    });
    RawConnection searching(fixture.port());
    searching.send(getRequest("/?keyword=k&channelUsername=a,b,c"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  expectHealthy();

  EXPECT_EQ(testing::settledDescriptors(before), before);
}

TEST_F(Faults, DnsServerThatIsSilentOrAnswersGarbageFailsTheRequestOnly) {
  fixture.dns.setMode(fakes::FakeDnsServer::Mode::garbage);
  auto garbage = rawExchange(fixture.port(), getRequest(proxied("/x", "garbage.test")));
  EXPECT_EQ(garbage.status, 500);
  EXPECT_NE(garbage.body.find("garbage.test"), std::string::npos) << garbage.body;
  expectHealthy();

  fixture.dns.setMode(fakes::FakeDnsServer::Mode::silent);
  RawConnection client(fixture.port(), std::chrono::seconds(60));
  client.send(getRequest(proxied("/x", "silent.test")));
  expectHealthy();
  auto silent = client.read();
  EXPECT_EQ(silent.status, 500);
  EXPECT_NE(silent.body.find("silent.test"), std::string::npos) << silent.body;
}

TEST_F(Faults, UpstreamProxyThatIsDownFailsEachRequestWithTheProxyError) {
  const unsigned short closed = [] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
  }();
  testing::ServiceFixture viaProxy("http://127.0.0.1:" + std::to_string(closed));
  for (int i = 0; i < 3; ++i) {
    auto response = rawExchange(viaProxy.port(), getRequest(proxied("/x")));
    EXPECT_EQ(response.status, 500);
    EXPECT_NE(response.body.find("proxyconnect tcp"), std::string::npos) << response.body;
  }
  auto search = rawExchange(viaProxy.port(), getRequest("/?keyword=k&channelUsername=a"));
  EXPECT_EQ(search.status, 200);
  EXPECT_EQ(search.body, "{\"results\":[\"\"]}\n");
  EXPECT_EQ(rawExchange(viaProxy.port(), getRequest("/md5/")).status, 200);
}

TEST_F(Faults, ManyIdleKeepAliveConnectionsDoNotStopTheService) {
  expectHealthy();
  const size_t before = testing::stableDescriptors();
  {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 500; ++i) {
      idle.push_back(std::make_unique<RawConnection>(fixture.port()));
      if (i % 2 == 0) {  // half of them after one answered request
        idle.back()->send(getRequest("/md5/"));
        EXPECT_EQ(idle.back()->read().status, 200);
      }
    }
    for (int i = 0; i < 20; ++i) {
      expectHealthy();
    }
    idle[250]->send(getRequest("/md5/"));
    EXPECT_EQ(idle[250]->read().status, 200);
  }
  EXPECT_EQ(testing::settledDescriptors(before), before);
}

}  // namespace
}  // namespace waygate
