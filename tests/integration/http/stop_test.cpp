// Stopping the server in-process: accepting ends, connections between requests close at once,
// answers in progress finish (their connections closing after them), and the loops stop when the
// last one is done, or when the drain time is up.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/context.hpp"
#include "support/pause.hpp"
#include "support/raw_http.hpp"
#include "support/test_handlers.hpp"
#include "support/test_router.hpp"
#include "support/test_server.hpp"

namespace waygate::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::getRequest;
using testing::RawConnection;
using testing::TestServer;

using testing::pause;

// Works for half a second before anything is written.
asio::awaitable<void> lateAnswer(Context& context) {
  co_await pause(500ms);
  context.renderText(200, "late");
}

asio::awaitable<void> stuck(Context&) {
  co_await pause(30s);
}

// Every handler but the health route's tells `started` when it starts.
Router stopRouter(testing::Arrivals& started) {
  using testing::announcing;
  return testing::routerWith({
      {"/slow-stream", "slow-stream", announcing(started, testing::slowStream(5, 100ms))},
      {"/late", "late", announcing(started, lateAnswer)},
      {"/stuck", "stuck", announcing(started, stuck)},
  });
}

TEST(ServerStop, IdleConnectionsCloseAndAnswersInProgressFinish) {
  testing::Arrivals started;
  TestServer server(stopRouter(started));
  RawConnection idle(server.port(), 5s);
  idle.send(getRequest("/md5/"));
  EXPECT_EQ(idle.read().status, 200);
  RawConnection streaming(server.port(), 5s);
  streaming.send(getRequest("/slow-stream"));
  RawConnection late(server.port(), 5s);
  late.send(getRequest("/late"));
  ASSERT_TRUE(started.waitFor(2));

  server.server().stop();
  EXPECT_TRUE(idle.closedByPeer());
  auto lateAnswer = late.read();
  EXPECT_EQ(lateAnswer.body, "late");
  EXPECT_EQ(lateAnswer.headers.get("Connection"), "close");  // its head went out after the stop
  EXPECT_TRUE(late.closedByPeer());
  auto stream = streaming.read();
  EXPECT_TRUE(stream.complete);
  EXPECT_EQ(stream.body, "piece0;piece1;piece2;piece3;piece4;");
  EXPECT_TRUE(streaming.closedByPeer());
  EXPECT_THROW(RawConnection refused(server.port()), boost::system::system_error);

  EXPECT_TRUE(server.waitUntilStopped(5s));
  EXPECT_EQ(server.accessLog().size(), 3u);
}

TEST(ServerStop, AnswersThatDoNotFinishAreLeftAtTheDrainTime) {
  ServerOptions options;
  options.drainTimeout = 300ms;
  testing::Arrivals started;
  TestServer server(stopRouter(started), options);
  RawConnection connection(server.port(), 5s);
  connection.send(getRequest("/stuck"));
  ASSERT_TRUE(started.waitFor(1));
  server.server().stop();
  EXPECT_TRUE(server.waitUntilStopped(5s));
}

}  // namespace
}  // namespace waygate::http
