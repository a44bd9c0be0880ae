/*
 * Writes the `pending` bytes to the server before two copy loops start side by side, so those
 * bytes stay ahead of whatever is read from the client later.
 */
#include "fakes/relay.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace waygate::fakes {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> pipe(tcp::socket& from, tcp::socket& to) {
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    auto [readEc, size] = co_await from.async_read_some(asio::buffer(buffer), kAwait);
    if (readEc) {
      break;
    }
    auto [writeEc, written] = co_await asio::async_write(to, asio::buffer(buffer, size), kAwait);
    if (writeEc) {
      break;
    }
  }
  // Passes the end of input on as a half-close: the peer sees its stream end while the opposite
  // direction can go on.
  boost::system::error_code ignored;
  to.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

asio::awaitable<void> relay(tcp::socket& client, tcp::socket& server, std::string_view pending) {
  using namespace asio::experimental::awaitable_operators;
  if (!pending.empty()) {
    auto [ec, n] = co_await asio::async_write(server, asio::buffer(pending), kAwait);
    if (ec) {
      co_return;
    }
  }
  // `&&` waits for both loops; a read or write error is a normal return in pipe(), so one
  // direction failing does not cancel the other.
  co_await (pipe(client, server) && pipe(server, client));
}

}  // namespace waygate::fakes
