#include "client/call.hpp"

#include "client/client_metrics.hpp"
#include "client/error_text.hpp"
#include "client/retry_rule.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

// What is read of a redirect's own body so that its connection can be used again.
constexpr std::size_t kDiscardLimit = 4096;

Error timedOut() {
  return Error{std::string(kHeadTimeout), UpstreamFailure::timeout};
}

}  // namespace

Call::Call(CallBody body, CallOptions options, RedirectPolicy&& redirects)
    : body_(std::move(body)),
      options_(options),
      redirects_(std::move(redirects)),
      deadline_([this] { expire(); }) {}

void Call::start(std::shared_ptr<ClientLoop> loop) {
  loop_ = std::move(loop);
  deadline_.start(loop_->deadlines());
}

Call::~Call() {
  dropConnection();
}

void Call::expire() {
  expired_ = true;
  if (dialing_ != nullptr) {
    dialing_->abort();
  }
  if (exchange_) {
    exchange_->abort();
  } else if (connection_) {
    connection_->close();
  }
  if (waiting_ != nullptr) {
    waiting_->unlink();  // a request that has given up is handed no connection
    waiting_->signal.notify();
  }
}

bool Call::replayable(const Hop& hop) const {
  return !hop.withBody || body_.kind != BodyKind::stream || !body_.started;
}

asio::awaitable<Status> Call::roundTrip(const Hop& hop) {
  const std::shared_ptr<const UpstreamRoute> remembered =
      loop_->routes().routeOf(hop.url, options_.checkEgress);
  const UpstreamRoute& route = *remembered;
  for (int attempt = 0;; ++attempt) {
    // An idle connection is taken at once; only a wait in line or a dial is awaited.
    ConnectionPool::Grant grant;
    if (!expired_) {
      grant = loop_->pool().acquire(route.key, /*fresh=*/attempt > 0);
    }
    Status ready = expired_ ? Status(timedOut()) : success();
    if (grant.idle) {
      connection_ = std::move(grant.idle);
      reused_ = true;
    } else if (ready) {
      ready = co_await connectAnew(route, grant.mayDial);
    }
    if (!ready) {
      countFailure(ready.errorCode());
      co_return expired_ ? Status(timedOut()) : ready;
    }
    exchange_.emplace(*loop_, *connection_, body_, options_.headerMap);
    auto answered = co_await exchange_->send(hop, route);
    if (answered) {
      co_return answered;
    }
    const bool retry = retryAfter(hop, attempt);
    dropConnection();
    if (!retry) {
      countFailure(answered.errorCode());
      co_return expired_ ? Status(timedOut()) : answered;
    }
  }
}

bool Call::retryAfter(const Hop& hop, int attempt) const {
  return attempt == 0 && !exchange_->failedOnItsOwn() &&
         mayRetry({.reused = reused_,
                   .answerStarted = exchange_->answerStarted(),
                   .expired = expired_,
                   .nothingWritten = exchange_->written() == 0,
                   .idempotent = isIdempotent(hop.method, hop.headers),
                   .bodyReplayable = replayable(hop)});
}

asio::awaitable<Status> Call::connectAnew(const UpstreamRoute& route, bool mayDial) {
  if (!mayDial) {
    return waitInLine(route);
  }
  return dialNew(route);
}

// Dials on a place the pool granted; the place is given back when the dial fails.
asio::awaitable<Status> Call::dialNew(const UpstreamRoute& route) {
  reused_ = false;
  RouteDial dial(*loop_, route, deadline_.deadline());
  dialing_ = &dial;
  auto dialed = co_await dial.run();
  dialing_ = nullptr;
  if (!dialed) {
    loop_->pool().dialFailed(route.key);
    co_return Error{dialed.error(), dialed.errorCode()};
  }
  connection_ = std::move(*dialed);
  co_return success();
}

asio::awaitable<Status> Call::waitInLine(const UpstreamRoute& route) {
  ConnectionPool::Waiter waiter(loop_->io().get_executor());
  loop_->pool().wait(route.key, waiter);
  waiting_ = &waiter;
  co_await waiter.signal.wait();
  waiting_ = nullptr;
  if (waiter.handed && expired_) {
    // Handed over just before the deadline struck: the connection is as good as it was.
    loop_->pool().release(std::move(waiter.handed), true);
    co_return timedOut();
  }
  if (waiter.handed) {
    connection_ = std::move(waiter.handed);
    reused_ = true;
    co_return success();
  }
  if (!waiter.mayDial) {
    co_return timedOut();  // the deadline woke the wait
  }
  if (expired_) {
    loop_->pool().dialFailed(route.key);
    co_return timedOut();
  }
  co_return co_await dialNew(route);
}

// Under the request's deadline, or, once the body is relayed for as long as it keeps moving, under
// a countdown of the same length that runs only while the next piece is awaited.
asio::awaitable<Result<std::string_view>> Call::nextPiece() {
  if (auto atHand = pieceAtHand()) {
    co_return std::move(*atHand);
  }
  if (silenceCuts_) {
    deadline_.start(loop_->deadlines());
  }
  auto piece = co_await exchange_->nextPiece();
  if (silenceCuts_) {
    deadline_.stop();
  }
  co_return took(std::move(piece));
}

// Nothing to wait for, so no countdown of silence either.
std::optional<Result<std::string_view>> Call::pieceAtHand() {
  if (finished_) {
    return std::string_view();
  }
  if (!failure_.empty()) {
    return Error{failure_};
  }
  if (expired_ || !connection_) {
    countFailure(UpstreamFailure::other);
    return Error{std::string(kBodyTimeout)};
  }
  auto piece = exchange_->pieceAtHand();
  if (!piece) {
    return std::nullopt;
  }
  return took(std::move(*piece));
}

Result<std::string_view> Call::took(Result<std::string_view> piece) {
  if (!piece) {
    dropConnection();
    countFailure(UpstreamFailure::other);
    failure_ = piece.error();
    return Error{failure_};
  }
  if (piece->empty()) {
    finishBody();
  }
  return piece;
}

void Call::cutOnlyWhenSilent() {
  silenceCuts_ = true;
  deadline_.stop();
}

BodyCut Call::cut() const {
  if (!expired_) {
    return BodyCut::upstream;
  }
  return silenceCuts_ ? BodyCut::silence : BodyCut::deadline;
}

bool Call::pieceReady() const {
  return finished_ || expired_ || !connection_ || exchange_->pieceReady();
}

asio::awaitable<void> Call::discardBody() {
  discarding_ = true;
  std::size_t discarded = 0;
  while (!finished_ && connection_ && discarded <= kDiscardLimit && exchange_->pieceReady()) {
    auto piece = co_await nextPiece();
    if (!piece) {
      break;
    }
    discarded += piece->size();
  }
  if (!finished_) {
    dropConnection();
  }
  finished_ = false;
  discarding_ = false;
  failure_.clear();
}

// The body has ended: the connection goes back to the pool (to be used again when it can), and the
// deadline is over unless another hop follows.
void Call::finishBody() {
  finished_ = true;
  if (!discarding_) {
    deadline_.stop();
  }
  const bool reusable = exchange_->reusable() && connection_->clean();
  exchange_.reset();
  loop_->pool().release(std::move(connection_), reusable);
}

void Call::countFailure(const std::error_code& code) {
  // A redirect's body is read only to reuse its connection: its end is nobody's failure.
  if (failureCounted_ || discarding_) {
    return;
  }
  failureCounted_ = true;
  const bool known = code.category() == upstreamFailureCategory();
  countUpstreamFailure(expired_ ? UpstreamFailure::timeout
                       : known  ? static_cast<UpstreamFailure>(code.value())
                                : UpstreamFailure::other);
}

// The exchange goes with its connection.
void Call::dropConnection() {
  exchange_.reset();
  if (connection_) {
    loop_->pool().release(std::move(connection_), false);
  }
}

}  // namespace waygate::client
