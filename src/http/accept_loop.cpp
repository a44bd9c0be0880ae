#include "http/accept_loop.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "base/await_token.hpp"

namespace waygate::http {
namespace asio = boost::asio;

namespace {

// How often a paused loop looks whether a connection has closed: only in that state, never in
// the ordinary course.
constexpr auto kFullPause = std::chrono::milliseconds(20);
constexpr auto kFirstBackoff = std::chrono::milliseconds(5);
constexpr auto kLongestBackoff = std::chrono::milliseconds(1000);

}  // namespace

asio::awaitable<void> acceptConnections(asio::ip::tcp::acceptor& acceptor, ConnectionSlots& slots,
                                        AtLimit atLimit, NextLoop nextLoop, ServeAccepted serve) {
  auto backoff = std::chrono::milliseconds(0);
  asio::steady_timer pause(acceptor.get_executor());
  while (acceptor.is_open()) {
    if (atLimit == AtLimit::pause && slots.full()) {
      pause.expires_after(kFullPause);
      co_await pause.async_wait(kToken);
      continue;
    }
    auto [ec, socket] = co_await acceptor.async_accept(nextLoop(), kToken);
    if (ec == asio::error::operation_aborted) {
      co_return;
    }
    if (ec) {
      // The connection stays in the backlog for the next try.
      backoff = std::min(std::max(backoff * 2, kFirstBackoff), kLongestBackoff);
      pause.expires_after(backoff);
      co_await pause.async_wait(kToken);
      continue;
    }
    backoff = std::chrono::milliseconds(0);
    if (slots.full()) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    serve(std::move(socket), slots.take());
  }
}

}  // namespace waygate::http
