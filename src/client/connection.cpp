#include "client/connection.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace waygate::client {

namespace asio = boost::asio;

namespace {

constexpr auto kToken = asio::as_tuple(asio::use_awaitable);

}  // namespace

Connection::Connection(Tcp socket, std::string key, std::size_t bufferLimit)
    : stream_(std::move(socket)),
      key_(std::move(key)),
      buffer_(bufferLimit),
      idle_([this] { endIdle(); }),
      settle_([this] { startReading(); }),
      self_(std::make_shared<Connection*>(this)) {}

Connection::~Connection() {
  *self_ = nullptr;
}

void Connection::addTls(asio::ssl::context& context) {
  if (auto* plain = std::get_if<Tcp>(&stream_)) {
    Tcp socket = std::move(*plain);
    stream_.emplace<Tls>(std::move(socket), context);
  } else if (auto* tls = std::get_if<Tls>(&stream_)) {
    Tls inner = std::move(*tls);
    stream_.emplace<TlsInTls>(std::move(inner), context);
  }
}

SSL* Connection::tls() {
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    return tls->native_handle();
  }
  if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    return tlsInTls->native_handle();
  }
  return nullptr;
}

asio::awaitable<boost::system::error_code> Connection::handshake() {
  boost::system::error_code ec = asio::error::operation_not_supported;
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    std::tie(ec) = co_await tls->async_handshake(asio::ssl::stream_base::client, kToken);
  } else if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    std::tie(ec) = co_await tlsInTls->async_handshake(asio::ssl::stream_base::client, kToken);
  }
  co_return ec;
}

Connection::Tcp& Connection::socket() {
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    return tls->next_layer();
  }
  if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    return tlsInTls->next_layer().next_layer();
  }
  return std::get<Tcp>(stream_);
}

const Connection::Tcp& Connection::socket() const {
  return const_cast<Connection*>(this)->socket();  // NOLINT: one accessor for both
}

asio::awaitable<Connection::IoResult> Connection::readSome(std::size_t chunk) {
  // Use the room the buffer has rather than growing it, unless that room is too small to be worth
  // a read.
  std::size_t room = buffer_.capacity() - buffer_.size();
  if (room < chunk / 4) {
    room = chunk;
  }
  room = std::min(room, buffer_.max_size() - buffer_.size());
  if (room == 0) {
    co_return IoResult{asio::error::no_buffer_space, 0};
  }
  const auto space = buffer_.prepare(room);
  const IoResult result = co_await std::visit(
      [&](auto& stream) { return stream.async_read_some(space, kToken); }, stream_);
  buffer_.commit(std::get<1>(result));
  co_return result;
}

asio::awaitable<Connection::IoResult> Connection::write(std::string_view head,
                                                        std::string_view body,
                                                        std::string_view tail) {
  const std::array<asio::const_buffer, 3> buffers{asio::buffer(head), asio::buffer(body),
                                                  asio::buffer(tail)};
  co_return co_await std::visit(
      [&](auto& stream) { return asio::async_write(stream, buffers, kToken); }, stream_);
}

void Connection::close() {
  stopWatching();
  boost::system::error_code ignored;
  socket().close(ignored);
}

void Connection::watchIdle(TimeoutQueue& idleQueue, TimeoutQueue& settleQueue,
                           std::function<void()> onEnd) {
  onIdleEnd_ = std::move(onEnd);
  watching_ = true;
  idle_.start(idleQueue);
  settle_.start(settleQueue);
}

// A read from under any TLS layer: whatever arrives on an idle connection (the peer's close, an
// alert, stray bytes) means it cannot carry another request. It starts only once the connection
// has stayed idle a moment: a read started right after the answer was read costs a system call
// (Asio tries it at once, in vain), which a connection taken again at once is spared.
void Connection::startReading() {
  reading_ = true;
  socket().async_read_some(asio::buffer(&scratch_, 1),
                           [self = self_](const boost::system::error_code& ec, std::size_t) {
                             Connection* connection = *self;
                             if (connection != nullptr && ec != asio::error::operation_aborted) {
                               connection->endIdle();
                             }
                           });
}

void Connection::stopWatching() {
  if (!watching_) {
    return;
  }
  watching_ = false;
  idle_.stop();
  settle_.stop();
  if (reading_) {
    reading_ = false;
    boost::system::error_code ignored;
    socket().cancel(ignored);
  }
}

void Connection::endIdle() {
  if (!watching_) {
    return;
  }
  stopWatching();
  if (auto onEnd = std::move(onIdleEnd_)) {
    onEnd();  // may destroy this connection
  }
}

}  // namespace waygate::client
