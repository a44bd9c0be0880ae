/*
 * Hands out body bytes on demand: read settles a kept failure, the end of the body and the "100
 * Continue", then parseInto alternates between parsing what buffer_ holds and reading the socket.
 * A failure stays: once failure_ is set, later reads report it without touching the connection.
 * Bytes past the body's end are left in buffer_. discardRest goes through read as well, so the
 * same rules hold for it.
 */
#include "http/request_body.hpp"

#include <array>
#include <boost/asio/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include "base/await_token.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;

RequestBody::RequestBody(ClientConnection& connection, beast::flat_buffer& buffer,
                         RequestParser& parser, bool expectContinue, const ResponseWriter& answer)
    : connection_(connection),
      buffer_(buffer),
      parser_(parser),
      expectContinue_(expectContinue),
      answer_(answer) {}

asio::awaitable<Result<std::size_t>> RequestBody::read(asio::mutable_buffer out) {
  if (failure_) {
    co_return Error{*failure_};
  }
  // Zero bytes mean the end of the body; a reader passing an empty buffer gets zero too, whether
  // or not the body has ended.
  if (parser_.done() || out.size() == 0) {
    co_return std::size_t{0};
  }
  if (expectContinue_) {
    if (answer_.headSent()) {
      failure_ = "the answer went out before the body was asked for";
      co_return Error{*failure_};
    }
    // Cleared before the write, so the interim answer is sent at most once.
    expectContinue_ = false;
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (auto ec = co_await connection_.write(kContinue)) {
      failure_ = ec.message();
      co_return Error{*failure_};
    }
  }
  co_return co_await parseInto(out);
}

Error RequestBody::fail(std::string text, bool malformed) {
  failure_ = std::move(text);
  // Tells broken framing, which can still be answered with a 400, from a connection that failed.
  malformed_ = malformed;
  return Error{*failure_};
}

asio::awaitable<Result<std::size_t>> RequestBody::parseInto(asio::mutable_buffer out) {
  parser_.receiveInto(out);
  while (true) {
    // Starting from need_more sends an empty buffer straight to the socket read.
    beast::error_code ec = beast::http::error::need_more;
    if (buffer_.size() > 0) {
      ec = {};
      const std::size_t used = parser_.put(buffer_.data(), ec);
      buffer_.consume(used);
      const std::size_t got = parser_.received();
      // Looked at before the error, because a full reader's buffer ends put with need_buffer. With
      // room for 4 of 10 body bytes, 4 are returned and the other 6 stay in buffer_ for the next
      // read.
      if (got > 0 || parser_.done()) {
        co_return got;
      }
      if (ec && ec != beast::http::error::need_more) {
        co_return fail(ec.message(), true);
      }
      // Nothing used and no error: without more input the loop would spin on the same bytes.
      if (!ec && used == 0) {
        ec = beast::http::error::need_more;
      }
    }
    if (ec == beast::http::error::need_more) {
      // What is left is one unfinished piece: a chunk-size line, or the last chunk and trailer.
      if (buffer_.size() > kChunkMetadataLimit) {
        co_return fail("chunk line or trailer too long", true);
      }
      const std::size_t room = beast::read_size(buffer_, ClientConnection::kReadSize);
      auto [readError, n] =
          co_await connection_.socket().async_read_some(buffer_.prepare(room), kToken);
      buffer_.commit(n);
      if (readError) {
        // The connection is done for: reading it again could wait for an event that never comes.
        co_return fail(readError == asio::error::eof ? "unexpected EOF" : readError.message(),
                       false);
      }
    }
  }
}

void RequestBody::cancel() {
  // A failure noted earlier keeps its text. The mark is set before the socket is cancelled, so
  // that a later read fails at once instead of waiting.
  if (!failure_) {
    failure_ = "request body abandoned";
  }
  beast::error_code ignored;
  connection_.socket().cancel(ignored);
}

asio::awaitable<bool> RequestBody::discardRest(std::size_t limit) {
  if (parser_.done()) {
    co_return true;
  }
  if (failure_ || expectContinue_) {
    co_return false;  // the client has not sent the body and waits; this connection is done
  }
  std::array<char, std::size_t{16} * 1024> scratch{};
  std::size_t discarded = 0;
  // The end is tested before the limit, so a body that finishes just as the limit is reached still
  // leaves the connection usable.
  while (!parser_.done()) {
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
