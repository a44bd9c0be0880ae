#include "http/request_body.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;

RequestBody::RequestBody(ClientConnection& connection, beast::flat_buffer& buffer, Parser& parser,
                         bool expectContinue, const ResponseWriter& answer)
    : connection_(connection),
      buffer_(buffer),
      parser_(parser),
      expectContinue_(expectContinue),
      answer_(answer) {}

asio::awaitable<Result<std::size_t>> RequestBody::read(asio::mutable_buffer out) {
  if (failure_) {
    co_return Error{*failure_};
  }
  if (parser_.is_done() || out.size() == 0) {
    co_return std::size_t{0};
  }
  if (expectContinue_) {
    if (answer_.headSent()) {
      failure_ = "the answer went out before the body was asked for";
      co_return Error{*failure_};
    }
    expectContinue_ = false;
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (auto ec = co_await connection_.write(kContinue)) {
      failure_ = ec.message();
      co_return Error{*failure_};
    }
  }
  while (true) {
    auto& body = parser_.get().body();
    body.data = out.data();
    body.size = out.size();
    auto [ec, n] = co_await beast::http::async_read_some(connection_.socket(), buffer_, parser_,
                                                         asio::as_tuple(asio::use_awaitable));
    std::size_t got = out.size() - parser_.get().body().size;
    if (ec && ec != beast::http::error::need_buffer) {
      // The connection is done for: reading it again could wait for an event that never comes.
      failure_ = ec.message();
      co_return Error{*failure_};
    }
    if (got > 0 || parser_.is_done()) {
      co_return got;
    }
  }
}

void RequestBody::cancel() {
  if (!failure_) {
    failure_ = "request body abandoned";
  }
  beast::error_code ignored;
  connection_.socket().cancel(ignored);
}

asio::awaitable<bool> RequestBody::discardRest(std::size_t limit) {
  if (parser_.is_done()) {
    co_return true;
  }
  if (failure_ || expectContinue_) {
    co_return false;  // the client has not sent the body and waits; this connection is done
  }
  std::array<char, std::size_t{16} * 1024> scratch{};
  std::size_t discarded = 0;
  while (!parser_.is_done()) {
    if (discarded >= limit) {
      co_return false;
    }
    auto got = co_await read(asio::buffer(scratch));
    if (!got) {
      co_return false;
    }
    discarded += *got;
  }
  co_return true;
}

}  // namespace waygate::http
