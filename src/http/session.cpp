#include "http/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "http/client_address.hpp"
#include "http/exchange.hpp"
#include "http/request_body.hpp"
#include "http/request_target.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

constexpr auto kToken = asio::as_tuple(asio::use_awaitable);

// Answers a request whose head could not be read, and ends the connection. A client that just
// went away gets nothing.
asio::awaitable<void> rejectUnreadable(tcp::socket& socket, beast::error_code ec) {
  std::string_view answer;
  if (ec == beast::http::error::header_limit) {
    answer =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
        "charset=utf-8\r\nConnection: close\r\n\r\n431 Request Header Fields Too Large";
  } else if (ec.category() ==
                 beast::http::make_error_code(beast::http::error::bad_target).category() &&
             ec != beast::http::error::end_of_stream && ec != beast::http::error::partial_message) {
    answer =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
        "close\r\n\r\n400 Bad Request";
  } else {
    co_return;
  }
  co_await asio::async_write(socket, asio::buffer(answer), kToken);
}

Request makeRequest(const RequestBody::Parser& parser, RequestTarget target) {
  const auto& message = parser.get();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.scheme = std::move(target.scheme);
  request.path = std::move(target.path);
  request.rawQuery = std::move(target.rawQuery);
  request.version = message.version();
  for (const auto& field : message) {
    if (equalsIgnoreCase(field.name_string(), "Host")) {
      request.host = std::string(field.value());
    } else {
      request.headers.add(field.name_string(), field.value());
    }
  }
  request.hasBody = !parser.is_done();
  return request;
}

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, const Router& router,
                                      const ServerOptions& options) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec).address();
  beast::flat_buffer buffer;
  while (true) {
    RequestBody::Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
    parser.body_limit(boost::none);
    auto [readError, bytes] =
        co_await beast::http::async_read_header(socket, buffer, parser, kToken);
    if (readError) {
      co_await rejectUnreadable(socket, readError);
      break;
    }
    auto target = parseRequestTarget(parser.get().target(), parser.get().method_string());
    if (!target) {
      co_await rejectUnreadable(socket, beast::http::error::bad_target);
      break;
    }
    Request request = makeRequest(parser, std::move(*target));
    request.clientAddress = clientAddress(request.headers, peer);
    Exchange exchange(socket, buffer, parser, std::move(request), options);
    if (!co_await exchange.serve(router)) {
      break;
    }
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

}  // namespace waygate::http
