// The metrics listener on its own loop and port: GET /metrics gets a fresh rendering each time,
// another method there 405, any other path 404; connections stay open between scrapes, a silent one
// is closed after the time limit, and accepting ends on stop.
#include "http/metrics_listener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "fakes/fake_loop.hpp"
#include "support/raw_http.hpp"

namespace waygate::http {
namespace {

using namespace std::chrono_literals;
using testing::getRequest;
using testing::RawConnection;

class MetricsListenerTest : public ::testing::Test {
 protected:
  MetricsListenerTest()
      : listener_(
            loop_.context(),
            [this] { return "scrape_number " + std::to_string(++scrapes_) + "\n"; }, 300ms) {
    auto listening = listener_.listen("127.0.0.1:0");
    EXPECT_TRUE(listening.ok()) << listening.error();
    listener_.start();
  }
  // The listener's loop stops before the listener goes.
  ~MetricsListenerTest() override { loop_.stop(); }

  unsigned short port() const { return listener_.port(); }

  fakes::FakeLoop loop_;
  std::atomic<int> scrapes_{0};
  MetricsListener listener_;
};

TEST_F(MetricsListenerTest, ScrapesGetAFreshRenderingOtherMethods405AndOtherPaths404) {
  const struct {
    std::string request;
    int status;
    std::string body;
    std::string contentLength;
  } cases[] = {
      {getRequest("/metrics"), 200, "scrape_number 1\n", "16"},
      {getRequest("/metrics?name=x"), 200, "scrape_number 2\n", "16"},
      {getRequest("/"), 404, "404 page not found", "18"},
      {getRequest("/metrics/"), 404, "404 page not found", "18"},
      {getRequest("/md5/"), 404, "404 page not found", "18"},
      {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405,
       "405 method not allowed", "22"},
      // The head of a scrape, without its text.
      {"HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 200, "", "16"},
      {getRequest("/metrics"), 200, "scrape_number 4\n", "16"},
  };
  // One connection carries them all.
  RawConnection connection(port());
  for (const auto& c : cases) {
    connection.send(c.request);
    auto answer = connection.read(c.request.starts_with("HEAD"));
    EXPECT_EQ(answer.status, c.status) << c.request;
    EXPECT_EQ(answer.body, c.body) << c.request;
    EXPECT_EQ(answer.headers.get("Content-Length"), c.contentLength) << c.request;
    EXPECT_EQ(answer.headers.get("Content-Type"),
              c.status == 200 ? std::string(kMetricsContentType) : "text/plain")
        << c.request;
    EXPECT_EQ(answer.headers.get("Allow"), c.status == 405 ? "GET, HEAD" : "") << c.request;
  }
  EXPECT_EQ(scrapes_, 4);
}

TEST_F(MetricsListenerTest, ConnectionsCloseWhenAskedOrSilentPastTheTimeLimit) {
  RawConnection closing(port());
  closing.send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(closing.read().status, 200);
  EXPECT_TRUE(closing.closedByPeer());

  RawConnection old(port());
  old.send("GET /metrics HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.read().status, 200);
  EXPECT_TRUE(old.closedByPeer());

  const auto started = std::chrono::steady_clock::now();
  RawConnection silent(port(), 5s);
  silent.send("GET /metr");
  EXPECT_TRUE(silent.closedByPeer());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

class MetricsListenerLimit : public ::testing::Test {
 protected:
  MetricsListenerLimit()
      : listener_(
            loop_.context(), [] { return std::string("up 1\n"); }, 5s, 2) {
    EXPECT_TRUE(listener_.listen("127.0.0.1:0").ok());
    listener_.start();
  }
  ~MetricsListenerLimit() override { loop_.stop(); }

  fakes::FakeLoop loop_;
  MetricsListener listener_;
};

// Connections past the listener's small limit are closed at once; those within it are served,
// and a slot that frees up takes a new connection.
TEST_F(MetricsListenerLimit, ConnectionsPastTheLimitAreClosedAtOnce) {
  auto first = std::make_unique<RawConnection>(listener_.port());
  RawConnection second(listener_.port());
  for (RawConnection* held : {first.get(), &second}) {
    held->send(getRequest("/metrics"));
    EXPECT_EQ(held->read().status, 200);
  }
  RawConnection third(listener_.port(), 2s);
  EXPECT_TRUE(third.closedByPeer());

  first.reset();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    try {
      RawConnection next(listener_.port(), 2s);
      next.send(getRequest("/metrics"));
      served = next.read().status == 200;
    } catch (const boost::system::system_error&) {
    }
    if (!served) {
      std::this_thread::sleep_for(20ms);  // the first connection's slot is not free yet
    }
  }
  EXPECT_TRUE(served);
  second.send(getRequest("/metrics"));
  EXPECT_EQ(second.read().status, 200);
}

TEST_F(MetricsListenerTest, StopEndsAccepting) {
  {
    RawConnection before(port());
    before.send(getRequest("/metrics"));
    EXPECT_EQ(before.read().status, 200);
  }
  listener_.stop();
  bool refused = false;
  for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
    try {
      RawConnection after(port());
      std::this_thread::sleep_for(20ms);
    } catch (const boost::system::system_error&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace waygate::http
