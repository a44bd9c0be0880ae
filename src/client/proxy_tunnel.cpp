/*
 * Opens a tunnel by talking to the proxy over the connection and its read buffer. Both protocols
 * write a message, read until the buffer holds enough of the reply, and judge it: httpConnect lets
 * a ResponseParser find the end of the head, while the SOCKS5 steps ask fill() for exact byte
 * counts. The steps share the buffer, so each SOCKS5 reply must be consumed before the next
 * exchange. The connection, proxy and target host are held by reference or view and must outlive
 * the coroutine.
 */
#include "client/proxy_tunnel.hpp"

#include <fmt/format.h>

#include "client/close_timer.hpp"
#include "client/request_head.hpp"
#include "client/socks5_messages.hpp"
#include "dns/dial.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kReadChunk = 4096;

// The buffer must already hold `size` bytes, which fill() ensures. The view points into the
// buffer, so use it before consuming or reading more.
std::string_view buffered(UpstreamConnection& connection, std::size_t size) {
  return {static_cast<const char*>(connection.buffer().data().data()), size};
}

// The reason phrase of "403 Forbidden", as received.
std::string_view reasonOf(std::string_view statusText) {
  const auto blank = statusText.find(' ');
  return blank == std::string_view::npos ? std::string_view() : statusText.substr(blank + 1);
}

// Success means that at least `replySize` bytes are buffered, not that the proxy agreed; the
// caller judges and consumes them.
asio::awaitable<Status> exchange(UpstreamConnection& connection, const std::string& message,
                                 std::size_t replySize) {
  auto [ec, written] = co_await connection.write(message);
  if (ec) {
    co_return Error{"write: " + dns::systemErrorText(ec)};
  }
  co_return co_await fill(connection, replySize);
}

asio::awaitable<Status> socks5Steps(UpstreamConnection& connection, const UpstreamProxy& proxy,
                                    TunnelTarget target) {
  if (auto sent = co_await exchange(connection, socks5::greeting(proxy.hasCredentials), 2); !sent) {
    co_return sent;
  }
  auto method = socks5::chosenMethod(buffered(connection, 2));
  if (!method) {
    co_return Error{method.error()};
  }
  // Left in place, these two bytes would satisfy the next fill() and be taken for the next reply.
  connection.buffer().consume(2);
  if (*method == socks5::kUserPassword) {
    auto credentials = socks5::credentials(proxy.user, proxy.password);
    if (!credentials) {
      co_return Error{credentials.error()};
    }
    if (auto sent = co_await exchange(connection, *credentials, 2); !sent) {
      co_return sent;
    }
    if (auto accepted = socks5::credentialsAccepted(buffered(connection, 2)); !accepted) {
      co_return accepted;
    }
    connection.buffer().consume(2);
  }
  auto request = socks5::connectRequest(target.host, target.port);
  if (!request) {
    co_return Error{request.error()};
  }
  // A SOCKS5 connect reply varies in length, and its first 5 bytes are enough to work it out: the
  // fifth is the length byte when the address is a name. They are not consumed, so the length
  // counts from the reply's start. With an IPv4 address it is 4 + 4 + 2 = 10 bytes, and fill()
  // waits for 5 more.
  if (auto sent = co_await exchange(connection, *request, 5); !sent) {
    co_return sent;
  }
  auto length = socks5::connectReplyLength(buffered(connection, 5));
  if (!length) {
    co_return Error{length.error()};
  }
  if (auto filled = co_await fill(connection, *length); !filled) {
    co_return filled;
  }
  if (auto connected = socks5::connectSucceeded(buffered(connection, *length)); !connected) {
    co_return connected;
  }
  connection.buffer().consume(*length);
  co_return success();
}

}  // namespace

// Counts bytes already buffered, so it may return without reading. A read can bring more than
// `size`; the surplus stays in the buffer.
asio::awaitable<Status> fill(UpstreamConnection& connection, std::size_t size) {
  while (connection.buffer().size() < size) {
    auto [ec, read] = co_await connection.readSome(kReadChunk);
    if (ec == asio::error::eof) {
      co_return Error{"EOF"};
    }
    if (ec) {
      co_return Error{"read: " + dns::systemErrorText(ec)};
    }
  }
  co_return success();
}

asio::awaitable<Status> httpConnect(UpstreamConnection& connection, const UpstreamProxy& proxy,
                                    TunnelTarget target, ResponseParser::Limits limits,
                                    std::chrono::steady_clock::duration answerWait) {
  const std::string authority = dns::joinHostPort(target.host, target.port);
  std::string request = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
  if (proxy.hasCredentials) {
    request +=
        fmt::format("Proxy-Authorization: {}\r\n", basicAuthorization(proxy.user, proxy.password));
  }
  request += "\r\n";
  if (auto [ec, written] = co_await connection.write(request); ec) {
    co_return Error{"write: " + dns::systemErrorText(ec)};
  }
  CloseTimer wait(connection, answerWait);
  ResponseParser parser(limits, /*toHead=*/true);
  while (!parser.headDone()) {
    // The parser works through what is buffered before the socket is read again; any event but
    // needMore just goes round the loop.
    auto event = parser.advance(connection.buffer());
    if (!event) {
      co_return Error{event.error()};
    }
    if (*event != ResponseParser::Event::needMore) {
      continue;
    }
    auto [ec, read] = co_await connection.readSome(kReadChunk);
    // Tested before the read's own error, so that a wait that ran out is reported as a time-out
    // and not as a failed read.
    if (wait.fired()) {
      co_return Error{"proxyconnect tcp: i/o timeout"};
    }
    if (ec == asio::error::eof) {
      // A close before any of the answer arrived reads differently from one in the middle of it.
      co_return Error{parser.started() ? "unexpected EOF" : "EOF"};
    }
    if (ec) {
      co_return Error{"read: " + dns::systemErrorText(ec)};
    }
  }
  if (parser.head().status != 200) {
    co_return Error{std::string(reasonOf(parser.head().statusText))};
  }
  co_return success();
}

asio::awaitable<Status> socks5Connect(UpstreamConnection& connection, const UpstreamProxy& proxy,
                                      TunnelTarget target) {
  auto done = co_await socks5Steps(connection, proxy, target);
  if (!done) {
    co_return Error{fmt::format("socks connect tcp {}->{}: {}",
                                dns::joinHostPort(proxy.host, proxy.port),
                                dns::joinHostPort(target.host, target.port), done.error())};
  }
  co_return success();
}

}  // namespace waygate::client
