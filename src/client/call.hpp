// One call of the client: a request, its redirect hops and the body of its answer, all under one
// deadline. Each hop takes a connection from the pool (or dials one: TCP, then the proxy's tunnel
// and TLS as the route needs), writes the request and reads the answer's head; the body is then
// read piece by piece straight out of the connection's buffer. When the deadline strikes, whatever
// the call is waiting on ends: the pool's queue, a dial, a handshake, the connection, or a read of
// the request body from the caller. A body relayed for as long as it keeps moving is cut instead
// when one read waits that long for the upstream.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/body_reader.hpp"
#include "base/result.hpp"
#include "base/timeout_queue.hpp"
#include "client/client_loop.hpp"
#include "client/client_metrics.hpp"
#include "client/connection.hpp"
#include "client/connection_pool.hpp"
#include "client/redirect_policy.hpp"
#include "client/response_head.hpp"
#include "client/response_parser.hpp"

namespace waygate::client {

// Why an answer's body ended before its end.
enum class BodyCut {
  upstream,  // the upstream closed or reset the connection, or sent a malformed body
  deadline,  // the request's deadline struck
  silence,   // no byte came from the upstream for the length of the deadline
  decoding,  // the body's content coding was corrupt
};

// The body of a request as a call sends it.
struct CallBody {
  BodyKind kind = BodyKind::none;
  std::shared_ptr<const std::string> text;  // replayable
  BodyReader* stream = nullptr;             // read once
  std::optional<std::uint64_t> length;      // of the stream; none means chunked
};

class Call {
 public:
  // `checkEgress`: every hop must pass the transport's egress policy (Request::checkEgress).
  Call(std::shared_ptr<ClientLoop> loop, CallBody body, bool checkEgress);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Sends the hop and reads its answer's head; a request that fails is sent once more on a new
  // connection when the retry rule allows it (retry_rule.hpp). The error is the cause; the caller
  // adds the method and URL.
  boost::asio::awaitable<Status> roundTrip(const Hop& hop);
  ResponseHead& head() { return parser_->head(); }

  // The next piece of the answer's body, valid until the next call; empty at its end.
  boost::asio::awaitable<Result<std::string_view>> nextPiece();
  // nextPiece() would answer at once.
  bool pieceReady() const;
  // From now on the body is cut not by the request's deadline but when a read waits that long for
  // a byte from the upstream; time spent while nobody reads does not count.
  void cutOnlyWhenSilent();
  // Why nextPiece() failed.
  BodyCut cut() const;
  // Drops the rest of an answer that is followed by another hop. A short rest is read, so that
  // its connection can carry the next request.
  boost::asio::awaitable<void> discardBody();

 private:
  struct Route;

  Route routeFor(const Hop& hop) const;
  bool replayable(const Hop& hop) const;
  boost::asio::awaitable<Status> acquire(const Route& route, bool fresh);
  boost::asio::awaitable<Status> waitInLine(const Route& route);
  boost::asio::awaitable<Status> dialNew(const Route& route);
  boost::asio::awaitable<Status> connect(const Route& route);
  boost::asio::awaitable<Status> secure(const std::string& origin, const std::string& host);
  boost::asio::awaitable<Status> exchange(const Hop& hop, const Route& route);
  struct Upload;

  boost::asio::awaitable<Status> sendBody(const Hop& hop);
  boost::asio::awaitable<Result<bool>> awaitContinue();
  boost::asio::awaitable<Status> sendWhileReading(bool withHead);
  boost::asio::awaitable<void> sendInBackground(Upload& sending, bool withHead);
  void stopUpload();
  boost::asio::awaitable<Status> upload();
  boost::asio::awaitable<Status> readHead();
  boost::asio::awaitable<Connection::IoResult> readBodyBytes();
  // A parser for the next answer of the current hop.
  void newParser();
  boost::asio::awaitable<Status> write(std::string_view head, std::string_view body = {},
                                       std::string_view tail = {});
  std::string readFailure(const boost::system::error_code& ec);
  void finishBody();
  void dropConnection();
  void expire();
  // Counts the call's failure once: as a time-out when the deadline struck, else as `kind`.
  void countFailure(UpstreamFailure kind);

  std::shared_ptr<ClientLoop> loop_;
  const ClientSettings& settings_;
  CallBody body_;
  bool checkEgress_;
  TimeoutQueue::Entry deadline_;
  std::unique_ptr<Connection> connection_;
  std::optional<ResponseParser> parser_;
  std::string head_;         // the request head being written
  std::string uploadPiece_;  // a piece of a streamed request body
  // What the deadline ends when it strikes.
  boost::asio::ip::tcp::socket* dialing_ = nullptr;
  ConnectionPool::Waiter* waiting_ = nullptr;
  BodyReader* reading_ = nullptr;
  bool expired_ = false;
  bool reused_ = false;         // the connection carried an earlier request
  std::uint64_t written_ = 0;   // bytes of the current request that went out
  bool bodyStarted_ = false;    // some of a streamed body was read from the caller
  bool bodyFailed_ = false;     // the caller's body failed: no retry
  bool uploadStopped_ = false;  // the answer came before the whole body: the rest stays unsent
  bool keepAfter_ = true;       // the connection may carry another request after this answer
  bool headReceived_ = false;   // of the current hop
  bool finished_ = false;       // the answer's body was read to its end
  bool discarding_ = false;     // the body is a redirect's, read only to reuse its connection
  bool silenceCuts_ = false;    // see cutOnlyWhenSilent
  bool toHead_ = false;         // the answers of the current hop are to a HEAD request
  std::string failure_;         // why the body ended early
  UpstreamFailure failureKind_ = UpstreamFailure::other;  // of the step under way
  bool failureCounted_ = false;
};

}  // namespace waygate::client
