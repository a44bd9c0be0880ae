// Wakes one coroutine that waits on its own loop: the waiter calls wait() or waitUntil(), whoever
// has news calls notify(). A notification that comes while nobody waits is kept, so the next wait
// returns at once and no wake-up is ever lost. Both sides run on the signal's executor.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace waygate {

class WakeSignal {
 public:
  using TimePoint = boost::asio::steady_timer::time_point;

  explicit WakeSignal(const boost::asio::any_io_executor& executor);

  void notify();
  // Returns after the next notify(), or at once when one came since the last wait.
  boost::asio::awaitable<void> wait();
  // As wait(), but gives up at `deadline`: false when it did without a notification.
  boost::asio::awaitable<bool> waitUntil(TimePoint deadline);

 private:
  boost::asio::steady_timer timer_;
  bool pending_ = false;
};

}  // namespace waygate
