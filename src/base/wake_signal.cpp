#include "base/wake_signal.hpp"

#include "base/await_token.hpp"

namespace waygate {

namespace asio = boost::asio;

WakeSignal::WakeSignal(const asio::any_io_executor& executor)
    : timer_(executor, TimePoint::max()) {}

void WakeSignal::notify() {
  pending_ = true;
  timer_.cancel();
}

asio::awaitable<void> WakeSignal::wait() {
  co_await waitUntil(TimePoint::max());
}

asio::awaitable<bool> WakeSignal::waitUntil(TimePoint deadline) {
  timer_.expires_at(deadline);
  bool notified = true;
  while (!pending_) {
    auto [ec] = co_await timer_.async_wait(kToken);
    if (!ec && !pending_) {
      notified = false;
      break;
    }
  }
  pending_ = false;
  timer_.expires_at(TimePoint::max());
  co_return notified;
}

}  // namespace waygate
