// Copies bytes both ways between two connections until both directions have ended: what a
// proxy does once a tunnel is open. Works on plain sockets and TLS streams alike.
#pragma once

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <string_view>

namespace waygate::fakes {

template <typename From, typename To>
boost::asio::awaitable<void> pipe(From& from, To& to) {
  namespace asio = boost::asio;
  constexpr auto await = asio::as_tuple(asio::use_awaitable);
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    auto [readEc, size] = co_await from.async_read_some(asio::buffer(buffer), await);
    if (readEc) {
      break;
    }
    auto [writeEc, written] = co_await asio::async_write(to, asio::buffer(buffer, size), await);
    if (writeEc) {
      break;
    }
  }
  boost::system::error_code ignored;
  to.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

// `pending` holds bytes already read from `client` that belong to the tunnel.
template <typename Client, typename Server>
boost::asio::awaitable<void> relay(Client& client, Server& server, std::string_view pending = {}) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  if (!pending.empty()) {
    auto [ec, n] = co_await asio::async_write(server, asio::buffer(pending),
                                              asio::as_tuple(asio::use_awaitable));
    if (ec) {
      co_return;
    }
  }
  co_await (pipe(client, server) && pipe(server, client));
}

}  // namespace waygate::fakes
