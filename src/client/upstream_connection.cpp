#include "client/upstream_connection.hpp"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio/write.hpp>
#include <cerrno>

#include "base/await_token.hpp"
#include "base/kept_storage.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

// A TLS layer holds bytes it has read: a record, or part of one, in the SSL object or its read BIO.
bool tlsHoldsBytes(SSL* ssl) {
  return SSL_has_pending(ssl) == 1 || BIO_pending(SSL_get_rbio(ssl)) > 0;
}

}  // namespace

UpstreamConnection::UpstreamConnection(Tcp socket, std::string key, std::size_t bufferLimit,
                                       std::shared_ptr<BufferShelf> readBlocks)
    : stream_(std::move(socket)),
      key_(std::move(key)),
      buffer_(bufferLimit, ShelfAllocator(std::move(readBlocks))),
      idle_([this] { endIdle(); }) {}

UpstreamConnection::~UpstreamConnection() = default;

void UpstreamConnection::addTls(asio::ssl::context& context) {
  if (auto* plain = std::get_if<Tcp>(&stream_)) {
    Tcp socket = std::move(*plain);
    stream_.emplace<Tls>(std::move(socket), context);
  } else if (auto* tls = std::get_if<Tls>(&stream_)) {
    Tls inner = std::move(*tls);
    stream_.emplace<TlsInTls>(std::move(inner), context);
  }
}

SSL* UpstreamConnection::tls() {
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    return tls->native_handle();
  }
  if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    return tlsInTls->native_handle();
  }
  return nullptr;
}

asio::awaitable<boost::system::error_code> UpstreamConnection::handshake() {
  boost::system::error_code ec = asio::error::operation_not_supported;
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    std::tie(ec) = co_await tls->async_handshake(asio::ssl::stream_base::client, kToken);
  } else if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    std::tie(ec) = co_await tlsInTls->async_handshake(asio::ssl::stream_base::client, kToken);
  }
  co_return ec;
}

UpstreamConnection::Tcp& UpstreamConnection::socket() {
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    return tls->next_layer();
  }
  if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    return tlsInTls->next_layer().next_layer();
  }
  return std::get<Tcp>(stream_);
}

const UpstreamConnection::Tcp& UpstreamConnection::socket() const {
  return const_cast<UpstreamConnection*>(this)->socket();  // NOLINT: one accessor for both
}

asio::awaitable<UpstreamConnection::IoResult> UpstreamConnection::readSome(std::size_t chunk) {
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
  IoResult result;
  if (auto* plain = std::get_if<Tcp>(&stream_)) {
    result = co_await plain->async_read_some(space, kToken);
  } else if (auto* tls = std::get_if<Tls>(&stream_)) {
    result = co_await tls->async_read_some(space, kToken);
  } else {
    result = co_await std::get<TlsInTls>(stream_).async_read_some(space, kToken);
  }
  buffer_.commit(std::get<1>(result));
  co_return result;
}

asio::awaitable<UpstreamConnection::IoResult> UpstreamConnection::write(std::string_view head,
                                                                        std::string_view body,
                                                                        std::string_view tail) {
  const std::array<asio::const_buffer, 3> buffers{asio::buffer(head), asio::buffer(body),
                                                  asio::buffer(tail)};
  if (auto* plain = std::get_if<Tcp>(&stream_)) {
    co_return co_await asio::async_write(*plain, buffers, kToken);
  }
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    co_return co_await asio::async_write(*tls, buffers, kToken);
  }
  co_return co_await asio::async_write(std::get<TlsInTls>(stream_), buffers, kToken);
}

std::string& UpstreamConnection::headBuffer() {
  constexpr std::size_t kKept = std::size_t{16} * 1024;
  clearKeeping(headBuffer_, kKept);
  return headBuffer_;
}

void UpstreamConnection::close() {
  stopWatching();
  boost::system::error_code ignored;
  socket().close(ignored);
}

bool UpstreamConnection::clean() {
  if (buffer_.size() > 0) {
    return false;
  }
  if (auto* tls = std::get_if<Tls>(&stream_); tls && tlsHoldsBytes(tls->native_handle())) {
    return false;
  }
  if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_);
      tlsInTls && (tlsHoldsBytes(tlsInTls->native_handle()) ||
                   tlsHoldsBytes(tlsInTls->next_layer().native_handle()))) {
    return false;
  }
  char byte = 0;
  const ssize_t peeked = ::recv(socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// A wait under any TLS layer: whatever arrives on an idle connection (the peer's close, an alert,
// stray bytes) means it cannot carry another request. The wait starts as the connection is
// released, so that nothing can arrive unseen between two requests.
void UpstreamConnection::watchIdle(TimeoutQueue& idleQueue, std::function<void()> onEnd) {
  releaseBuffers();
  onIdleEnd_ = std::move(onEnd);
  watching_ = true;
  idle_.start(idleQueue);
  socket().async_wait(Tcp::wait_read, [self = self_.handle(),
                                       watch = ++watches_](const boost::system::error_code& ec) {
    UpstreamConnection* connection = *self;
    // (A wait that completed just before an earlier idle time ended must not
    // end this one.)
    if (connection != nullptr && ec != asio::error::operation_aborted &&
        connection->watches_ == watch) {
      connection->endIdle();
    }
  });
}

// An idle connection costs little: its read buffer and the TLS layers' record buffers are given
// back, and made again by the next read. The read buffer's block goes to the shelf, when that has
// room, for the next connection that reads on this loop.
void UpstreamConnection::releaseBuffers() {
  buffer_.shrink_to_fit();
  if (auto* tls = std::get_if<Tls>(&stream_)) {
    SSL_free_buffers(tls->native_handle());
  } else if (auto* tlsInTls = std::get_if<TlsInTls>(&stream_)) {
    SSL_free_buffers(tlsInTls->native_handle());
    SSL_free_buffers(tlsInTls->next_layer().native_handle());
  }
}

void UpstreamConnection::stopWatching() {
  if (!watching_) {
    return;
  }
  watching_ = false;
  idle_.stop();
  boost::system::error_code ignored;
  socket().cancel(ignored);
}

void UpstreamConnection::endIdle() {
  if (!watching_) {
    return;
  }
  stopWatching();
  if (auto onEnd = std::move(onIdleEnd_)) {
    onEnd();  // may destroy this connection
  }
}

}  // namespace waygate::client
