// One call of the client: a request, its redirect hops and the body of its answer, all under one
// deadline. Each hop takes a connection from the pool, or dials one (RouteDial), and runs one
// exchange on it (UpstreamExchange); a failed exchange is sent once more on a new connection when
// the retry rule allows it. The body is then read piece by piece straight out of the connection's
// buffer. When the deadline strikes, whatever the call is waiting on ends: the pool's queue, the
// dial, the exchange, or a read of the request body from the caller. A body relayed for as long
// as it keeps moving is cut instead when one read waits that long for the upstream.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/timeout_queue.hpp"
#include "client/client_loop.hpp"
#include "client/connection_pool.hpp"
#include "client/redirect_policy.hpp"
#include "client/response_head.hpp"
#include "client/route_dial.hpp"
#include "client/upstream_connection.hpp"
#include "client/upstream_exchange.hpp"
#include "client/upstream_failure.hpp"
#include "client/upstream_route.hpp"

namespace waygate::client {

// Why an answer's body ended before its end.
enum class BodyCut {
  upstream,  // the upstream closed or reset the connection, or sent a malformed body
  deadline,  // the request's deadline struck
  silence,   // no byte came from the upstream for the length of the deadline
  decoding,  // the body's content coding was corrupt
};

// What a call is asked for besides its request (see UpstreamRequest).
struct CallOptions {
  bool checkEgress = false;  // every hop must pass the transport's egress policy
  bool headerMap = true;     // the answer's fields go into its HeaderMap too
};

class Call {
 public:
  // `redirects` holds the first hop. The call is made before its loop is known.
  Call(CallBody body, CallOptions options, RedirectPolicy&& redirects);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The call runs on `loop` from now on, and its deadline starts. Comes before anything else.
  void start(std::shared_ptr<ClientLoop> loop);
  RedirectPolicy& redirects() { return redirects_; }
  const CallOptions& options() const { return options_; }

  // Sends the hop and reads its answer's head; a request that fails is sent once more on a new
  // connection when the retry rule allows it (retry_rule.hpp). The error is the cause; the caller
  // adds the method and URL.
  boost::asio::awaitable<Status> roundTrip(const Hop& hop);
  ResponseHead& head() { return exchange_->head(); }

  // The next piece of the answer's body, valid until the next call; empty at its end.
  boost::asio::awaitable<Result<std::string_view>> nextPiece();
  // The same when it is at hand, without a read from the network; nothing when it is not.
  std::optional<Result<std::string_view>> pieceAtHand();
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
  bool replayable(const Hop& hop) const;
  // What a piece from the exchange ends: a failure drops the connection, the end hands it back.
  Result<std::string_view> took(Result<std::string_view> piece);
  // No idle connection was at hand: one is dialled, or waited for when the host is at its limit.
  // (Not a coroutine itself: it hands back the one it picks.)
  boost::asio::awaitable<Status> connectAnew(const UpstreamRoute& route, bool mayDial);
  boost::asio::awaitable<Status> waitInLine(const UpstreamRoute& route);
  boost::asio::awaitable<Status> dialNew(const UpstreamRoute& route);
  bool retryAfter(const Hop& hop, int attempt) const;
  void finishBody();
  void dropConnection();
  void expire();
  // Counts the call's failure once: as a time-out when the deadline struck, else by its code
  // (a failure without one is UpstreamFailure::other).
  void countFailure(const std::error_code& code);

  std::shared_ptr<ClientLoop> loop_;
  CallBody body_;
  CallOptions options_;
  RedirectPolicy redirects_;
  TimeoutQueue::Entry deadline_;
  std::unique_ptr<UpstreamConnection> connection_;
  std::optional<UpstreamExchange> exchange_;  // of the current hop
  // What the deadline ends when it strikes, besides the exchange.
  RouteDial* dialing_ = nullptr;
  ConnectionPool::Waiter* waiting_ = nullptr;
  bool expired_ = false;
  bool reused_ = false;       // the connection carried an earlier request
  bool finished_ = false;     // the answer's body was read to its end
  bool discarding_ = false;   // the body is a redirect's, read only to reuse its connection
  bool silenceCuts_ = false;  // see cutOnlyWhenSilent
  std::string failure_;       // why the body ended early
  bool failureCounted_ = false;
};

}  // namespace waygate::client
