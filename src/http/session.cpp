#include "http/session.hpp"

#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "http/client_address.hpp"
#include "http/client_connection.hpp"
#include "http/exchange.hpp"
#include "http/http_metrics.hpp"
#include "http/request_body.hpp"
#include "http/request_parser.hpp"
#include "http/request_storage.hpp"
#include "http/request_target.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

// Answers a request whose head could not be read; the connection ends after it. A client that
// just went away gets nothing: false.
asio::awaitable<bool> rejectUnreadable(ClientConnection& connection, beast::error_code ec) {
  int status = 0;
  std::string_view answer;
  if (ec == asio::error::timed_out) {
    status = 408;
    answer =
        "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
        "close\r\n\r\n408 Request Timeout";
  } else if (ec == beast::http::error::header_limit) {
    status = 431;
    answer =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
        "charset=utf-8\r\nConnection: close\r\n\r\n431 Request Header Fields Too Large";
  } else if (ec.category() ==
                 beast::http::make_error_code(beast::http::error::bad_target).category() &&
             ec != beast::http::error::end_of_stream && ec != beast::http::error::partial_message) {
    status = 400;
    answer =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
        "close\r\n\r\n400 Bad Request";
  } else {
    co_return false;
  }
  requestMetrics().countRefusal(status);
  co_return !co_await connection.write(answer);
}

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, ConnectionSlots::Slot slot,
                                      ConnectionSlots::Slot loopSlot, LoopConnections& loop,
                                      const Router& router, const ServerOptions& options) {
  ClientConnection connection(std::move(socket), std::move(slot), std::move(loopSlot), loop);
  beast::error_code ec;
  const PeerAddress peer(connection.socket().remote_endpoint(ec).address());
  // Room for a whole head and one read past it; the body is read through it in bounded pieces.
  beast::flat_buffer buffer(options.headerLimit + ClientConnection::kReadSize);
  // Each request is read into the storage of the one before.
  RequestStorage storage;
  bool refused = false;
  while (!connection.stopping()) {
    // Bytes left in the buffer are the start of a pipelined request: no waiting for one.
    if (buffer.size() == 0 && !co_await connection.awaitRequest(buffer)) {
      break;
    }
    RequestParser parser(storage.nextRequest(), options.headerLimit, options.headerFieldLimit);
    // A head that came whole with the first read is parsed without another I/O operation.
    beast::error_code readError = parser.parseHead(buffer);
    if (readError == beast::http::error::need_more) {
      readError = co_await connection.readHead(buffer, parser);
    }
    if (readError) {
      refused = co_await rejectUnreadable(connection, readError);
      break;
    }
    if (!parser.framing().acceptable()) {  // Transfer-Encoding or Host: a 400 like any bad head
      refused = co_await rejectUnreadable(connection, beast::http::error::bad_transfer_encoding);
      break;
    }
    Request& request = storage.request();
    if (!parseRequestTarget(request)) {
      refused = co_await rejectUnreadable(connection, beast::http::error::bad_target);
      break;
    }
    request.hasBody = !parser.done();
    request.clientAddress = peer.clientOf(request.headers);
    Exchange exchange(connection, buffer, parser, request, options);
    if (!co_await exchange.serve(router)) {
      // A body that broke its framing may still be arriving: the answer must not be lost to a
      // reset.
      refused = exchange.bodyMalformed();
      break;
    }
  }
  if (refused) {
    co_await connection.closeAfterRefusal();
  } else {
    connection.close();
  }
}

}  // namespace waygate::http
