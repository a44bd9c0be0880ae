#include "client/call.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/http_token.hpp"
#include "base/wake_signal.hpp"
#include "client/close_timer.hpp"
#include "client/dial.hpp"
#include "client/error_text.hpp"
#include "client/proxy_tunnel.hpp"
#include "client/request_head.hpp"
#include "client/request_url.hpp"
#include "client/retry_rule.hpp"
#include "client/tls_failure.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

constexpr auto kToken = asio::as_tuple(asio::use_awaitable);
// How often an upload that an early answer ended is told to stop until it has.
constexpr std::chrono::milliseconds kStopRepeat{10};
// What is read of a redirect's own body so that its connection can be used again.
constexpr std::size_t kDiscardLimit = 4096;

bool isInterim(int status) {
  return status >= 100 && status < 200 && status != 101;
}

}  // namespace

// Where a hop's connection goes and how the request travels on it.
struct Call::Route {
  std::string key;   // the pool's key
  std::string host;  // of the target, without brackets
  std::uint16_t port = 0;
  bool https = false;                    // TLS to the target
  bool absoluteForm = false;             // a plain-HTTP request to an http proxy
  const EgressPolicy* egress = nullptr;  // checks the address a direct connection dials
};

Call::Call(std::shared_ptr<ClientLoop> loop, CallBody body, bool checkEgress)
    : loop_(std::move(loop)),
      settings_(loop_->settings()),
      body_(std::move(body)),
      checkEgress_(checkEgress),
      deadline_([this] { expire(); }) {
  deadline_.start(loop_->deadlines());
}

Call::~Call() {
  dropConnection();
}

void Call::expire() {
  expired_ = true;
  boost::system::error_code ignored;
  if (dialing_ != nullptr) {
    dialing_->close(ignored);
  }
  if (connection_) {
    connection_->close();
  }
  if (waiting_ != nullptr) {
    waiting_->unlink();  // a request that has given up is handed no connection
    waiting_->signal.notify();
  }
  if (reading_ != nullptr) {
    reading_->cancel();
  }
}

Call::Route Call::routeFor(const Hop& hop) const {
  Route route;
  route.host = hostOf(hop.url);
  route.port = portOf(hop.url);
  route.https = hop.url.scheme() == "https";
  const auto& proxy = settings_.transport.proxy;
  if (proxy && !proxy->isSocks() && !route.https) {
    route.absoluteForm = true;
    route.key = fmt::format("proxy {}", proxy->address());
  } else {
    route.key = fmt::format("{}://{}", hop.url.scheme(), joinHostPort(route.host, route.port));
  }
  if (checkEgress_) {
    // A connection dialled without the check never carries a request that needs it.
    route.key += " checked";
    route.egress = proxy ? nullptr : &settings_.transport.egress;
  }
  return route;
}

bool Call::replayable(const Hop& hop) const {
  return !hop.withBody || body_.kind != BodyKind::stream || !bodyStarted_;
}

asio::awaitable<Status> Call::roundTrip(const Hop& hop) {
  const Route route = routeFor(hop);
  headReceived_ = false;
  for (int attempt = 0;; ++attempt) {
    failureKind_ = UpstreamFailure::other;
    auto ready = co_await acquire(route, /*fresh=*/attempt > 0);
    if (!ready) {
      countFailure(failureKind_);
      co_return expired_ ? Status(Error{std::string(kHeadTimeout)}) : ready;
    }
    failureKind_ = UpstreamFailure::other;
    auto answered = co_await exchange(hop, route);
    if (answered) {
      headReceived_ = true;
      co_return answered;
    }
    const bool retry = attempt == 0 && !bodyFailed_ &&
                       mayRetry({.reused = reused_,
                                 .answerStarted = parser_ && parser_->started(),
                                 .expired = expired_,
                                 .nothingWritten = written_ == 0,
                                 .idempotent = isIdempotent(hop.method, hop.headers),
                                 .bodyReplayable = replayable(hop)});
    dropConnection();
    if (!retry) {
      countFailure(failureKind_);
      co_return Error{expired_ ? std::string(kHeadTimeout) : answered.error()};
    }
  }
}

asio::awaitable<Status> Call::acquire(const Route& route, bool fresh) {
  if (expired_) {
    co_return Error{std::string(kHeadTimeout)};
  }
  ConnectionPool::Grant grant = loop_->pool().acquire(route.key, fresh);
  if (grant.idle) {
    connection_ = std::move(grant.idle);
    reused_ = true;
    co_return success();
  }
  if (!grant.mayDial) {
    co_return co_await waitInLine(route);
  }
  co_return co_await dialNew(route);
}

// Dials on a place the pool granted; the place is given back when the dial fails.
asio::awaitable<Status> Call::dialNew(const Route& route) {
  reused_ = false;
  auto connected = co_await connect(route);
  if (!connected) {
    if (connection_) {
      dropConnection();
    } else {
      loop_->pool().dialFailed(route.key);
    }
  }
  co_return connected;
}

asio::awaitable<Status> Call::waitInLine(const Route& route) {
  ConnectionPool::Waiter waiter(loop_->io().get_executor());
  loop_->pool().wait(route.key, waiter);
  waiting_ = &waiter;
  co_await waiter.signal.wait();
  waiting_ = nullptr;
  if (waiter.handed && expired_) {
    // Handed over just before the deadline struck: the connection is as good as it was.
    loop_->pool().release(std::move(waiter.handed), true);
    co_return Error{std::string(kHeadTimeout)};
  }
  if (waiter.handed) {
    connection_ = std::move(waiter.handed);
    reused_ = true;
    co_return success();
  }
  if (!waiter.mayDial) {
    co_return Error{std::string(kHeadTimeout)};  // the deadline woke the wait
  }
  if (expired_) {
    loop_->pool().dialFailed(route.key);
    co_return Error{std::string(kHeadTimeout)};
  }
  co_return co_await dialNew(route);
}

asio::awaitable<Status> Call::connect(const Route& route) {
  const Transport& transport = settings_.transport;
  const auto& proxy = transport.proxy;
  const DialTarget target = proxy ? DialTarget{proxy->host, proxy->port}
                                  : DialTarget{route.host, route.port, route.egress};
  asio::ip::tcp::socket socket(loop_->io());
  dialing_ = &socket;
  DialStep step = DialStep::lookup;
  auto dialed = co_await dialTcp(transport.dial, target, deadline_.deadline(), socket, step);
  dialing_ = nullptr;
  if (!dialed) {
    failureKind_ = proxy                         ? UpstreamFailure::proxy
                   : step == DialStep::lookup    ? UpstreamFailure::dns
                   : step == DialStep::admission ? UpstreamFailure::refused
                                                 : UpstreamFailure::connect;
    co_return proxy ? Status(Error{"proxyconnect tcp: " + dialed.error()}) : dialed;
  }
  if (expired_) {
    co_return Error{std::string(kHeadTimeout)};
  }
  connection_ = std::make_unique<Connection>(std::move(socket), route.key,
                                             transport.maxResponseHeadBytes + transport.readChunk);
  if (proxy) {
    failureKind_ = UpstreamFailure::proxy;
  }
  if (proxy && proxy->scheme == "https") {
    if (auto secured = co_await secure(settings_.proxyOrigin, proxy->host); !secured) {
      co_return Error{"proxyconnect tcp: " + secured.error()};
    }
  }
  if (proxy && proxy->isSocks()) {
    if (auto tunnel = co_await socks5Connect(*connection_, *proxy, {route.host, route.port});
        !tunnel) {
      co_return Error{"proxyconnect tcp: " + tunnel.error()};
    }
  } else if (proxy && route.https) {
    const ResponseParser::Limits limits{transport.maxResponseHeadBytes,
                                        transport.maxResponseFields};
    auto tunnel = co_await httpConnect(*connection_, *proxy, {route.host, route.port}, limits,
                                       transport.proxyConnectTimeout);
    if (!tunnel) {
      co_return tunnel;
    }
  }
  if (route.https) {
    failureKind_ = UpstreamFailure::tls;
    co_return co_await secure(connection_->key(), route.host);
  }
  co_return success();
}

asio::awaitable<Status> Call::secure(const std::string& origin, const std::string& host) {
  connection_->addTls(*settings_.tls);
  loop_->tls().prepare(connection_->tls(), origin, host);
  CloseTimer limit(*connection_, settings_.transport.tlsHandshakeTimeout);
  const auto ec = co_await connection_->handshake();
  if (!ec) {
    co_return success();
  }
  if (limit.fired()) {
    co_return Error{std::string(kTlsHandshakeTimeout)};
  }
  co_return Error{tlsFailure(connection_->tls(), ec, host)};
}

asio::awaitable<Status> Call::exchange(const Hop& hop, const Route& route) {
  ++connection_->uses;
  head_.clear();
  written_ = 0;
  uploadStopped_ = false;
  const bool withBody = hop.withBody && body_.kind != BodyKind::none;
  const std::string proxyAuthorization =
      route.absoluteForm && settings_.transport.proxy->hasCredentials
          ? basicAuthorization(settings_.transport.proxy->user, settings_.transport.proxy->password)
          : std::string();
  const RequestHeadInput input{hop.method,
                               hop.url,
                               hop.headers,
                               settings_.transport.defaultUserAgent,
                               withBody,
                               body_.kind == BodyKind::replayable
                                   ? std::optional<std::uint64_t>(body_.text->size())
                                   : body_.length,
                               route.absoluteForm,
                               proxyAuthorization};
  toHead_ = hop.method == "HEAD";
  newParser();
  if (auto written = writeRequestHead(input, head_); !written) {
    bodyFailed_ = true;  // nothing to retry: the request itself is at fault
    co_return written;
  }
  keepAfter_ = !listContainsToken(hop.headers.get("Connection"), "close");
  if (!withBody) {
    if (auto sent = co_await write(head_); !sent) {
      co_return sent;
    }
    co_return co_await readHead();
  }
  co_return co_await sendBody(hop);
}

// The body goes after the head, or, when the caller asked to be told first ("Expect:
// 100-continue"), after the server said "100 Continue" or kept silent for a while.
asio::awaitable<Status> Call::sendBody(const Hop& hop) {
  if (!equalsIgnoreCase(hop.headers.get("Expect"), "100-continue")) {
    co_return co_await sendWhileReading(/*withHead=*/true);
  }
  if (auto sent = co_await write(head_); !sent) {
    co_return sent;
  }
  auto proceed = co_await awaitContinue();
  if (!proceed) {
    co_return Error{proceed.error()};
  }
  if (!*proceed) {
    keepAfter_ = false;  // answered without the body, which the server may still expect
    co_return co_await readHead();
  }
  co_return co_await sendWhileReading(/*withHead=*/false);
}

// Waits for "100 Continue" at most the configured time, reading through every TLS layer (a TLS
// 1.3 server's session tickets make the socket readable with no answer in them): true when the
// body should go now (the server said so, or kept silent), false when a final answer came first
// (its head is then read by readHead).
asio::awaitable<Result<bool>> Call::awaitContinue() {
  CloseTimer limit(*connection_, settings_.transport.expectContinueTimeout,
                   CloseTimer::Ending::cancel);
  while (true) {
    if (parser_->headDone()) {
      const int status = parser_->head().status;
      if (!isInterim(status)) {
        co_return false;
      }
      newParser();
      if (status == 100) {
        co_return true;
      }
      continue;
    }
    auto event = parser_->advance(connection_->buffer());
    if (!event) {
      keepAfter_ = false;
      co_return Error{event.error()};
    }
    if (*event != ResponseParser::Event::needMore) {
      continue;
    }
    auto [ec, read] = co_await connection_->readSome(settings_.transport.readChunk);
    if (limit.fired()) {
      co_return true;  // silence: the body goes anyway
    }
    if (ec) {
      co_return Error{readFailure(ec)};
    }
  }
}

// What the sender of a body reports to the reader of the answer's head.
struct Call::Upload {
  explicit Upload(const asio::any_io_executor& executor) : ended(executor) {}

  WakeSignal ended;
  Status status = success();
  bool done = false;
};

// The body goes while the answer's head is read: a server may answer before it has the whole body
// (413, 401) and stop reading it. Such an early final answer is the request's; the rest of the
// body is not sent, and the connection carries nothing more.
asio::awaitable<Status> Call::sendWhileReading(bool withHead) {
  Upload upload(loop_->io().get_executor());
  asio::co_spawn(loop_->io(), sendInBackground(upload, withHead), asio::detached);
  Status answered = co_await readHead();
  if (!upload.done) {
    keepAfter_ = false;
    // A cancel ends a write that waits for the socket, not one between two of its steps, which
    // goes on until it waits: the cancel is repeated until the sender has stopped.
    while (!upload.done) {
      stopUpload();
      co_await upload.ended.waitUntil(std::chrono::steady_clock::now() + kStopRepeat);
    }
    co_return answered;
  }
  const Status& sent = upload.status;
  if (!sent && (bodyFailed_ || expired_)) {
    co_return sent;
  }
  if (!answered && !sent) {
    co_return sent;  // the write's error says more than the read's
  }
  if (!sent) {
    keepAfter_ = false;
  }
  co_return answered;
}

asio::awaitable<void> Call::sendInBackground(Upload& sending, bool withHead) {
  const std::string_view head = withHead ? std::string_view(head_) : std::string_view();
  if (body_.kind == BodyKind::replayable) {
    sending.status = co_await write(head, *body_.text);
  } else {
    if (!head.empty()) {
      sending.status = co_await write(head);
    }
    if (sending.status) {
      sending.status = co_await upload();
    }
  }
  sending.done = true;
  if (!sending.status && bodyFailed_ && !uploadStopped_ && connection_) {
    connection_->close();  // the caller's body failed: no answer is awaited
  }
  sending.ended.notify();
}

void Call::stopUpload() {
  uploadStopped_ = true;
  if (reading_ != nullptr) {
    reading_->cancel();
  }
  if (connection_) {
    boost::system::error_code ignored;
    connection_->socket().cancel(ignored);  // a write the server does not take
  }
}

// A streamed body, read from the caller piece by piece: with its declared length, or chunked.
asio::awaitable<Status> Call::upload() {
  const std::size_t step = settings_.transport.readChunk;
  uploadPiece_.resize(step);
  std::uint64_t total = 0;
  const auto& length = body_.length;
  while (true) {
    reading_ = body_.stream;
    auto read = co_await body_.stream->read(asio::buffer(uploadPiece_));
    reading_ = nullptr;
    bodyStarted_ = true;
    if (expired_) {
      co_return Error{std::string(kHeadTimeout)};
    }
    if (!read) {
      bodyFailed_ = true;
      co_return Error{read.error()};
    }
    total += *read;
    if (length && (total > *length || (*read == 0 && total != *length))) {
      bodyFailed_ = true;
      co_return Error{fmt::format("http: ContentLength={} with Body length {}", *length, total)};
    }
    const std::string_view piece(uploadPiece_.data(), *read);
    if (*read == 0) {
      if (length) {
        co_return success();
      }
      co_return co_await write("0\r\n\r\n");
    }
    Status sent = success();
    if (length) {
      sent = co_await write(piece);
    } else {
      const std::string size = fmt::format("{:x}\r\n", piece.size());
      sent = co_await write(size, piece, "\r\n");
    }
    if (!sent) {
      co_return sent;
    }
  }
}

asio::awaitable<Status> Call::write(std::string_view head, std::string_view body,
                                    std::string_view tail) {
  if (uploadStopped_) {
    co_return Error{"write: the answer came before the whole body"};
  }
  auto [ec, written] = co_await connection_->write(head, body, tail);
  written_ += written;
  if (ec) {
    co_return Error{expired_ ? std::string(kHeadTimeout) : "write: " + systemErrorText(ec)};
  }
  co_return success();
}

// Reads until the head of the final answer is there; interim answers (1xx but 101) are skipped.
// An answer that switches protocols ends the request: upgrades are not relayed.
asio::awaitable<Status> Call::readHead() {
  while (!parser_->headDone() || isInterim(parser_->head().status)) {
    if (parser_->headDone()) {
      newParser();  // the final answer follows
      continue;
    }
    auto event = parser_->advance(connection_->buffer());
    if (!event) {
      keepAfter_ = false;
      co_return Error{event.error()};
    }
    if (*event == ResponseParser::Event::needMore) {
      auto [ec, read] = co_await connection_->readSome(settings_.transport.readChunk);
      if (ec) {
        co_return Error{readFailure(ec)};
      }
    }
  }
  if (parser_->head().status == 101) {
    keepAfter_ = false;
    co_return Error{std::string(kUpgradeRefused)};
  }
  co_return success();
}

void Call::newParser() {
  parser_.emplace(ResponseParser::Limits{settings_.transport.maxResponseHeadBytes,
                                         settings_.transport.maxResponseFields},
                  toHead_);
}

std::string Call::readFailure(const boost::system::error_code& ec) {
  keepAfter_ = false;
  if (expired_) {
    return std::string(headReceived_ ? kBodyTimeout : kHeadTimeout);
  }
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
    auto ended = parser_->finish();
    return ended ? std::string() : ended.error();
  }
  return "read: " + systemErrorText(ec);
}

asio::awaitable<Result<std::string_view>> Call::nextPiece() {
  while (!finished_) {
    if (!failure_.empty()) {
      co_return Error{failure_};
    }
    if (expired_ || !connection_) {
      countFailure(UpstreamFailure::other);
      co_return Error{std::string(kBodyTimeout)};
    }
    auto event = parser_->advance(connection_->buffer());
    if (!event) {
      dropConnection();
      countFailure(UpstreamFailure::other);
      failure_ = event.error();
      co_return Error{failure_};
    }
    if (*event == ResponseParser::Event::body) {
      co_return parser_->piece();
    }
    if (*event == ResponseParser::Event::end) {
      finishBody();
      break;
    }
    auto [ec, read] = co_await readBodyBytes();
    if (!ec) {
      continue;
    }
    std::string failure = readFailure(ec);
    if (failure.empty()) {  // the close delimited the body
      finishBody();
      break;
    }
    dropConnection();
    countFailure(UpstreamFailure::other);
    failure_ = std::move(failure);
    co_return Error{failure_};
  }
  co_return std::string_view();
}

// Under the request's deadline, or, once the body is relayed for as long as it keeps moving, under
// a countdown of the same length that runs only while a read waits for the upstream.
asio::awaitable<Connection::IoResult> Call::readBodyBytes() {
  if (!silenceCuts_) {
    co_return co_await connection_->readSome(settings_.transport.readChunk);
  }
  deadline_.start(loop_->deadlines());
  const auto result = co_await connection_->readSome(settings_.transport.readChunk);
  deadline_.stop();
  co_return result;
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
  return finished_ || expired_ || !connection_ || parser_->done() ||
         connection_->buffer().size() > 0;
}

asio::awaitable<void> Call::discardBody() {
  discarding_ = true;
  std::size_t discarded = 0;
  while (!finished_ && connection_ && discarded <= kDiscardLimit &&
         (parser_->done() || connection_->buffer().size() > 0)) {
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
  if (connection_) {
    const bool reusable = keepAfter_ && parser_->reusable() && connection_->clean();
    loop_->pool().release(std::move(connection_), reusable);
  }
}

void Call::countFailure(UpstreamFailure kind) {
  // A redirect's body is read only to reuse its connection: its end is nobody's failure.
  if (failureCounted_ || discarding_) {
    return;
  }
  failureCounted_ = true;
  countUpstreamFailure(expired_ ? UpstreamFailure::timeout : kind);
}

void Call::dropConnection() {
  if (connection_) {
    loop_->pool().release(std::move(connection_), false);
  }
}

}  // namespace waygate::client
