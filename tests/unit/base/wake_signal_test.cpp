#include "base/wake_signal.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>

#include "fakes/run_awaitable.hpp"

namespace waygate {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A notification that comes before anyone waits is kept: the next wait returns at once.
TEST(WakeSignal, ANotificationBeforeTheWaitIsNotLost) {
  asio::io_context io;
  WakeSignal signal(io.get_executor());
  signal.notify();
  const auto start = std::chrono::steady_clock::now();
  const bool notified = fakes::runAwaitable(io, signal.waitUntil(start + 5s));
  EXPECT_TRUE(notified);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(WakeSignal, WakesTheWaiterOnceAndTimesOutWithoutNews) {
  asio::io_context io;
  WakeSignal signal(io.get_executor());
  asio::post(io, [&] { signal.notify(); });
  EXPECT_TRUE(fakes::runAwaitable(io, signal.waitUntil(std::chrono::steady_clock::now() + 5s)));
  // The notification was used up by that wait.
  EXPECT_FALSE(fakes::runAwaitable(io, signal.waitUntil(std::chrono::steady_clock::now() + 50ms)));
}

}  // namespace
}  // namespace waygate
