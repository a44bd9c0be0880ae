// The listening end of a fake server: an acceptor on a loopback address and an ephemeral port that
// hands each connection to the fake's session, as the plain socket or, with TLS, as a TLS stream
// once the server's handshake (with a certificate of the test authority, TestCertificates) is
// done. Connections whose handshake fails never reach the session.
#pragma once

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace waygate::fakes {

class LoopbackListener {
 public:
  struct Options {
    bool tls = false;
    // Names the TLS certificate is valid for.
    std::vector<std::string> certificateNames = {"localhost", "127.0.0.1"};
    // The loopback address to listen on ("::1" for IPv6).
    std::string bindAddress = "127.0.0.1";
  };

  LoopbackListener(boost::asio::io_context& context, const Options& options);

  // Accepts on the context's loop until it stops. Each connection runs `session(stream)` (an
  // awaitable) on a coroutine of its own; `stream` is a tcp::socket& or, with TLS, an
  // ssl::stream<tcp::socket>&, and lives until that awaitable is done.
  template <typename Session>
  void start(Session session);

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // "https" with TLS, "http" without.
  std::string_view scheme() const { return sslContext_ ? "https" : "http"; }
  std::size_t connections() const { return connections_; }
  // Connections accepted and not yet closed (by either side).
  std::size_t openConnections() const { return connections_ - closed_; }
  // TLS handshakes that resumed an earlier session.
  std::size_t resumedHandshakes() const { return resumedHandshakes_; }

 private:
  template <typename Session>
  boost::asio::awaitable<void> acceptLoop(Session session);
  template <typename Session>
  boost::asio::awaitable<void> serve(Session session, boost::asio::ip::tcp::socket socket);

  std::unique_ptr<boost::asio::ssl::context> sslContext_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> closed_{0};
  std::atomic<std::size_t> resumedHandshakes_{0};
};

template <typename Session>
void LoopbackListener::start(Session session) {
  boost::asio::co_spawn(acceptor_.get_executor(), acceptLoop(std::move(session)),
                        boost::asio::detached);
}

template <typename Session>
boost::asio::awaitable<void> LoopbackListener::acceptLoop(Session session) {
  namespace asio = boost::asio;
  while (true) {
    auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) {
      co_return;
    }
    if (ec) {
      continue;
    }
    ++connections_;
    socket.set_option(asio::ip::tcp::no_delay(true));
    asio::co_spawn(acceptor_.get_executor(), serve(session, std::move(socket)), asio::detached);
  }
}

template <typename Session>
boost::asio::awaitable<void> LoopbackListener::serve(Session session,
                                                     boost::asio::ip::tcp::socket socket) {
  namespace asio = boost::asio;
  if (!sslContext_) {
    co_await session(socket);
  } else {
    asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), *sslContext_);
    auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      if (SSL_session_reused(stream.native_handle()) == 1) {
        ++resumedHandshakes_;
      }
      co_await session(stream);
    }
  }
  ++closed_;
}

}  // namespace waygate::fakes
