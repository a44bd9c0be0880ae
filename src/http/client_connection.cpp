#include "http/client_connection.hpp"

#include <array>
#include <boost/asio/error.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include "base/await_token.hpp"
#include "http/http_metrics.hpp"
#include "http/loop_connections.hpp"
#include "http/request_parser.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

namespace {

// The most a refused client may still send before its connection is closed regardless.
constexpr std::size_t kLingerBytes = std::size_t{1024} * 1024;

}  // namespace

ClientConnection::ClientConnection(asio::ip::tcp::socket socket, ConnectionSlots::Slot slot,
                                   ConnectionSlots::Slot loopSlot, LoopConnections& loop)
    : socket_(std::move(socket)),
      slot_(std::move(slot)),
      loopSlot_(std::move(loopSlot)),
      loop_(loop),
      deadline_([this] { expire(); }) {
  loop_.add(*this);
  openConnections().increment();
}

ClientConnection::~ClientConnection() {
  openConnections().decrement();
}

bool ClientConnection::stopping() const {
  return loop_.stopping();
}

LoopAccessLog& ClientConnection::accessLog() {
  return loop_.accessLog();
}

TimeoutQueue& ClientConnection::idleQueue() {
  return loop_.idleQueue();
}

void ClientConnection::startLimit(TimeoutQueue& queue) {
  // A limit that struck an earlier operation must not turn this one's failure into timed_out.
  expired_ = false;
  deadline_.start(queue);
}

void ClientConnection::expire() {
  expired_ = true;
  error_code ignored;
  socket_.cancel(ignored);
}

void ClientConnection::stopIfIdle() {
  if (idle_) {
    error_code ignored;
    socket_.cancel(ignored);
  }
}

error_code ClientConnection::outcome(error_code ec) const {
  // An operation that succeeded stays a success even if its limit has struck.
  return ec && expired_ ? error_code(asio::error::timed_out) : ec;
}

asio::awaitable<bool> ClientConnection::awaitRequest(beast::flat_buffer& buffer) {
  if (stopping()) {
    co_return false;
  }
  // Set only around this read, so that stopIfIdle does not cancel a head or an answer in progress.
  idle_ = true;
  startLimit(idleQueue());
  auto [ec, n] =
      co_await socket_.async_read_some(buffer.prepare(beast::read_size(buffer, kReadSize)), kToken);
  deadline_.stop();
  idle_ = false;
  if (ec) {
    co_return false;
  }
  // The bytes count as buffer content only once committed; readHead parses them before it reads
  // more.
  buffer.commit(n);
  co_return true;
}

asio::awaitable<error_code> ClientConnection::readHead(beast::flat_buffer& buffer,
                                                       RequestParser& parser) {
  startLimit(loop_.headQueue());
  error_code ec = beast::http::error::need_more;
  while (ec == beast::http::error::need_more) {
    const std::size_t room = beast::read_size(buffer, kReadSize);
    if (room == 0) {
      ec = beast::http::error::buffer_overflow;
      break;
    }
    auto [readError, n] = co_await socket_.async_read_some(buffer.prepare(room), kToken);
    buffer.commit(n);
    if (readError == asio::error::eof) {
      ec = parser.endOfInput();
    } else if (readError) {
      ec = readError;
    } else {
      ec = parser.parseHead(buffer);
    }
  }
  deadline_.stop();
  co_return outcome(ec);
}

asio::awaitable<error_code> ClientConnection::write(std::span<const asio::const_buffer> buffers) {
  beast::buffers_suffix<std::span<const asio::const_buffer>> rest(buffers);
  error_code result;
  startLimit(loop_.writeQueue());
  while (beast::buffer_bytes(rest) > 0) {
    auto [ec, n] = co_await socket_.async_write_some(rest, kToken);
    if (ec) {
      result = outcome(ec);
      break;
    }
    // A write may take only part: after 4 of 10 bytes, rest holds the other 6.
    rest.consume(n);
    deadline_.start(loop_.writeQueue());  // progress: the stall time starts over
  }
  deadline_.stop();
  co_return result;
}

asio::awaitable<error_code> ClientConnection::write(std::string_view bytes) {
  const asio::const_buffer buffer = asio::buffer(bytes);
  // buffer lives in this coroutine's frame until the inner write is done, so the span stays valid.
  co_return co_await write(std::span<const asio::const_buffer>(&buffer, 1));
}

void ClientConnection::close() {
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  socket_.close(ignored);
}

asio::awaitable<void> ClientConnection::closeAfterRefusal() {
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // Started once, not per read: a client that keeps sending cannot extend it.
  startLimit(loop_.lingerQueue());
  std::array<char, 4096> sink{};
  for (std::size_t dropped = 0; dropped < kLingerBytes;) {
    auto [ec, n] = co_await socket_.async_read_some(asio::buffer(sink), kToken);
    if (ec) {
      break;
    }
    dropped += n;
  }
  deadline_.stop();
  socket_.close(ignored);
}

}  // namespace waygate::http
