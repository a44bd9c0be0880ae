// Stopping the service binary with the signals that systemd, Kubernetes and Ctrl-C send: the
// answers in flight finish, idle connections close, new connections are refused, the process
// exits 0; a second signal ends it at once.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <thread>

#include "fakes/fake_http_server.hpp"
#include "support/process.hpp"
#include "support/raw_http.hpp"

namespace waygate {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::ChildProcess;
using testing::getRequest;
using testing::RawConnection;

constexpr std::size_t kPiece = 16 * 1024;
// The origin is on loopback, which the web proxy refuses by default.
const std::map<std::string, std::string> kLoopbackAllowed = {
    {"WAYGATE_TARGET_ALLOW", "127.0.0.0/8"}};

// An origin whose answer to /slow takes `pieces` tenths of a second.
void slowRoute(fakes::FakeHttpServer& origin, int pieces) {
  origin.route("/slow", [pieces](const FakeRequest&) {
    FakeResponse response;
    response.generatedBytes = kPiece * static_cast<std::size_t>(pieces);
    response.writeSize = kPiece;
    response.writeDelay = 100ms;
    return response;
  });
}

bool refused(unsigned short port) {
  try {
    RawConnection probe(port);
    return false;
  } catch (const boost::system::system_error&) {
    return true;
  }
}

// Waits (bounded) until the service stopped accepting.
bool waitUntilRefused(unsigned short port) {
  for (int i = 0; i < 200; ++i) {
    if (refused(port)) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits (bounded) until the origin has started answering: the request is in flight.
bool waitUntilStreaming(const fakes::FakeHttpServer& origin) {
  for (int i = 0; i < 500 && origin.bodyBytesSent() == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return origin.bodyBytesSent() > 0;
}

class StopSignals : public ::testing::TestWithParam<int> {};

TEST_P(StopSignals, TheStreamInFlightFinishesAndTheProcessExitsZero) {
  fakes::FakeHttpServer origin;
  slowRoute(origin, 30);
  const unsigned short port = testing::freePort();
  ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)}, kLoopbackAllowed);
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  RawConnection idle(port, 5s);
  idle.send(getRequest("/md5/"));
  ASSERT_EQ(idle.read().status, 200);
  RawConnection streaming(port, 10s);
  streaming.send(getRequest("/api/proxy/" + origin.url("/slow")));
  ASSERT_TRUE(waitUntilStreaming(origin));

  child.sendSignal(GetParam());
  EXPECT_TRUE(idle.closedByPeer());
  EXPECT_TRUE(waitUntilRefused(port));
  auto response = streaming.read();
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.complete);
  EXPECT_EQ(response.body.size(), 30 * kPiece);
  EXPECT_TRUE(streaming.closedByPeer());

  auto result = child.wait(10s);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_NE(result.out.find("/api/proxy/http://127.0.0.1:"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, StopSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "term" : "int"; });

TEST(StopSignals, ASecondSignalEndsTheProcessAtOnce) {
  fakes::FakeHttpServer origin;
  slowRoute(origin, 80);
  const unsigned short port = testing::freePort();
  ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)}, kLoopbackAllowed);
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  RawConnection streaming(port, 10s);
  streaming.send(getRequest("/api/proxy/" + origin.url("/slow")));
  ASSERT_TRUE(waitUntilStreaming(origin));

  child.sendSignal(SIGTERM);
  ASSERT_TRUE(waitUntilRefused(port));  // the first one took effect
  child.sendSignal(SIGINT);
  auto result = child.wait(2s);
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_FALSE(streaming.read().complete);
}

}  // namespace
}  // namespace waygate
