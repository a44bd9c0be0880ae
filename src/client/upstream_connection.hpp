// One connection to an upstream (an origin, or a proxy that tunnels to one): the byte stream, in
// as many TLS layers as the route needs (none; TLS to the origin or to an https proxy; TLS to the
// origin inside TLS to the proxy), and the buffer that answers are read into, whose blocks come
// from its loop's shelf. A connection serves one request at a time; the pool keeps it between
// requests.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <variant>

#include "base/buffer_shelf.hpp"
#include "base/life_guard.hpp"
#include "base/timeout_queue.hpp"

namespace waygate::client {

class UpstreamConnection {
 public:
  using Tcp = boost::asio::ip::tcp::socket;
  using Tls = boost::asio::ssl::stream<Tcp>;
  using TlsInTls = boost::asio::ssl::stream<Tls>;
  using IoResult = std::tuple<boost::system::error_code, std::size_t>;
  using ReadBuffer = boost::beast::basic_flat_buffer<ShelfAllocator>;

  // `key` names the pool the connection belongs to; `bufferLimit` bounds the read buffer, whose
  // blocks come from `readBlocks` (from the heap without one).
  UpstreamConnection(Tcp socket, std::string key, std::size_t bufferLimit,
                     std::shared_ptr<BufferShelf> readBlocks = nullptr);
  ~UpstreamConnection();
  UpstreamConnection(const UpstreamConnection&) = delete;
  UpstreamConnection& operator=(const UpstreamConnection&) = delete;

  const std::string& key() const { return key_; }

  // Starts TLS over what the stream is now (a plain socket, or TLS to a proxy). The handshake is
  // done by the caller through tls().
  void addTls(boost::asio::ssl::context& context);
  // The outermost TLS layer, or nullptr for a plain stream.
  SSL* tls();
  boost::asio::awaitable<boost::system::error_code> handshake();

  // Reads what arrives into the buffer (at most `chunk` bytes at a time).
  boost::asio::awaitable<IoResult> readSome(std::size_t chunk);
  ReadBuffer& buffer() { return buffer_; }
  boost::asio::awaitable<IoResult> write(std::string_view head, std::string_view body = {},
                                         std::string_view tail = {});

  // Ends the connection at once: every pending operation completes with an error.
  void close();
  bool open() const { return socket().is_open(); }

  Tcp& socket();
  const Tcp& socket() const;

  // Nothing unread is left on the connection: no byte in its buffer, inside a TLS layer (a
  // record or part of one in the SSL object or its read BIO), or waiting on the socket (the
  // kernel is asked, without waiting). Only such a connection may carry another request.
  bool clean();

  // While the connection is idle in the pool: the countdown of its idle time, and a wait that
  // ends when the peer closes or sends anything; `onEnd` runs when either ends first. Its
  // buffers are given back meanwhile.
  void watchIdle(TimeoutQueue& idleQueue, std::function<void()> onEnd);
  void stopWatching();
  // Requests this connection has carried.
  std::size_t uses = 0;
  // Where the head of the next request is written, emptied for it: kept between requests, so
  // that a head costs no allocation unless a rare large one made it grow.
  std::string& headBuffer();

 private:
  void releaseBuffers();
  void endIdle();

  std::variant<Tcp, Tls, TlsInTls> stream_;
  std::string key_;
  std::string headBuffer_;
  ReadBuffer buffer_;
  TimeoutQueue::Entry idle_;
  std::function<void()> onIdleEnd_;
  // Shared with the idle watch's wait, which may complete after the connection is gone.
  LifeGuard<UpstreamConnection> self_{this};
  bool watching_ = false;
  std::uint64_t watches_ = 0;  // idle times so far
};

}  // namespace waygate::client
