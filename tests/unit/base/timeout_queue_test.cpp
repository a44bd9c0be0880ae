#include "base/timeout_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <string>

#include "fakes/run_awaitable.hpp"
#include "support/pause.hpp"

namespace waygate {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(TimeoutQueue, EntriesExpireInOrderUnlessStoppedOrGone) {
  asio::io_context io;
  TimeoutQueue queue(io.get_executor(), 100ms);
  std::string fired;
  TimeoutQueue::Entry a([&] { fired += 'a'; });
  TimeoutQueue::Entry b([&] { fired += 'b'; });
  TimeoutQueue::Entry c([&] { fired += 'c'; });
  auto gone = std::make_optional<TimeoutQueue::Entry>([&] { fired += 'g'; });
  a.start(queue);
  gone->start(queue);
  b.start(queue);
  c.start(queue);
  gone.reset();
  b.stop();
  fakes::runAwaitable(io, testing::pause(50ms));
  EXPECT_EQ(fired, "");
  EXPECT_TRUE(a.running());
  fakes::runAwaitable(io, testing::pause(150ms));
  EXPECT_EQ(fired, "ac");
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(queue.empty());
}

// A restarted entry moves to the back with a new deadline; the timer, armed for the old front,
// wakes early and waits again.
TEST(TimeoutQueue, ARestartPostponesTheDeadline) {
  asio::io_context io;
  TimeoutQueue queue(io.get_executor(), 200ms);
  int fired = 0;
  TimeoutQueue::Entry entry([&] { ++fired; });
  entry.start(queue);
  fakes::runAwaitable(io, testing::pause(120ms));
  entry.start(queue);
  fakes::runAwaitable(io, testing::pause(120ms));
  EXPECT_EQ(fired, 0);
  fakes::runAwaitable(io, testing::pause(150ms));
  EXPECT_EQ(fired, 1);
}

TEST(TimeoutQueue, AQueueGoneBeforeItsTimerLeavesItsEntriesAlone) {
  asio::io_context io;
  int fired = 0;
  TimeoutQueue::Entry entry([&] { ++fired; });
  {
    TimeoutQueue queue(io.get_executor(), 10ms);
    entry.start(queue);
  }
  EXPECT_FALSE(entry.running());
  fakes::runAwaitable(io, testing::pause(50ms));
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace waygate
