// A client's connection as a session serves it: the socket, its connection slot, and the time
// limits of waiting for a request, reading a request head and writing answers (ServerOptions).
// Each limit is an entry of its loop's queue for that length, so arming one costs no system call.
// When a limit strikes, the pending operation on the socket fails, and the session closes the
// connection. Reading a request body has no limit, and a write that makes progress is never cut.
// Lives on its loop's thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/intrusive/list_hook.hpp>
#include <boost/system/error_code.hpp>
#include <span>
#include <string_view>

#include "base/timeout_queue.hpp"
#include "http/byte_sink.hpp"
#include "http/connection_slots.hpp"

namespace waygate::http {

class LoopAccessLog;
class LoopConnections;
class RequestParser;

class ClientConnection : public boost::intrusive::list_base_hook<
                             boost::intrusive::link_mode<boost::intrusive::auto_unlink>>,
                         public ByteSink {
 public:
  // The most one read for a request takes into the connection's buffer.
  static constexpr std::size_t kReadSize = std::size_t{64} * 1024;

  ClientConnection(boost::asio::ip::tcp::socket socket, ConnectionSlots::Slot slot,
                   ConnectionSlots::Slot loopSlot, LoopConnections& loop);
  ~ClientConnection() override;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  boost::asio::ip::tcp::socket& socket() { return socket_; }

  // Waits for the first bytes of the next request and reads them into `buffer`. False when the
  // client closed the connection, sent nothing for the idle time, or the server is stopping.
  boost::asio::awaitable<bool> awaitRequest(boost::beast::flat_buffer& buffer);
  // Reads the rest of a request head that `parser` has seen the start of in `buffer`, under the
  // head time; asio::error::timed_out when it ran out.
  boost::asio::awaitable<boost::system::error_code> readHead(boost::beast::flat_buffer& buffer,
                                                             RequestParser& parser);
  // Writes every byte. The write-stall time starts over whenever the client takes some bytes;
  // asio::error::timed_out when it took none for that long.
  boost::asio::awaitable<boost::system::error_code> write(
      std::span<const boost::asio::const_buffer> buffers) override;
  boost::asio::awaitable<boost::system::error_code> write(std::string_view bytes);

  // The idle time runs while the session drains a request body that the handler left unread.
  void startIdleLimit() { startLimit(idleQueue()); }
  void stopLimit() { deadline_.stop(); }

  // The server is stopping: the connection closes after the answer in progress.
  bool stopping() const override;
  // The access log of the connection's loop.
  LoopAccessLog& accessLog();

  // Ends the connection: the write side first, so that what was sent is delivered.
  void close();
  // Ends the connection after a refusal while the client may still be sending its request: the
  // write side first, then what arrives is read and dropped until the client closes, the linger
  // time runs out or a bounded amount was dropped. Closing with unread bytes would reset the
  // connection, and the client could lose the refusal before reading it.
  boost::asio::awaitable<void> closeAfterRefusal();

 private:
  friend class LoopConnections;

  // The server stops: a connection that waits for a request ends now.
  void stopIfIdle();
  void startLimit(TimeoutQueue& queue);
  TimeoutQueue& idleQueue();
  void expire();
  // `ec`, or timed_out when it is the failure a struck limit caused.
  boost::system::error_code outcome(boost::system::error_code ec) const;

  boost::asio::ip::tcp::socket socket_;
  ConnectionSlots::Slot slot_;
  ConnectionSlots::Slot loopSlot_;
  LoopConnections& loop_;
  TimeoutQueue::Entry deadline_;
  bool expired_ = false;
  bool idle_ = false;  // waiting for the first byte of a request
};

}  // namespace waygate::http
