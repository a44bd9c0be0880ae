#include "client/upstream_exchange.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/error.hpp>

#include "base/http_token.hpp"
#include "base/wake_signal.hpp"
#include "client/close_timer.hpp"
#include "client/error_text.hpp"
#include "client/request_head.hpp"
#include "dns/dial.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

// How often an upload that an early answer ended is told to stop until it has.
constexpr std::chrono::milliseconds kStopRepeat{10};

bool isInterim(int status) {
  return status >= 100 && status < 200 && status != 101;
}

}  // namespace

UpstreamExchange::UpstreamExchange(ClientLoop& loop, UpstreamConnection& connection, CallBody& body,
                                   bool headerMap)
    : loop_(loop),
      settings_(loop.settings()),
      connection_(connection),
      body_(body),
      headerMap_(headerMap) {}

void UpstreamExchange::abort() {
  aborted_ = true;
  connection_.close();
  if (reading_ != nullptr) {
    reading_->cancel();
  }
}

bool UpstreamExchange::reusable() const {
  return phase_ == Phase::done && keepAfter_ && parser_->reusable();
}

asio::awaitable<Status> UpstreamExchange::send(const Hop& hop, const UpstreamRoute& route) {
  ++connection_.uses;
  const bool withBody = hop.withBody && body_.kind != BodyKind::none;
  const auto& proxy = settings_.transport.proxy;
  const std::string proxyAuthorization = route.absoluteForm && proxy->hasCredentials
                                             ? basicAuthorization(proxy->user, proxy->password)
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
  head_ = &connection_.headBuffer();
  if (auto written = writeRequestHead(input, *head_); !written) {
    failedOnItsOwn_ = true;
    co_return written;
  }
  keepAfter_ = !listContainsToken(hop.headers.get("Connection"), "close");
  if (!withBody) {
    // Nothing of a body to stop: the head goes out without the write's own coroutine.
    auto [ec, written] = co_await connection_.write(*head_);
    if (auto sent = wrote(ec, written); !sent) {
      co_return sent;
    }
    co_return co_await readHead();
  }
  co_return co_await sendBody(hop);
}

// The body goes after the head, or, when the caller asked to be told first ("Expect:
// 100-continue"), after the server said "100 Continue" or kept silent for a while.
asio::awaitable<Status> UpstreamExchange::sendBody(const Hop& hop) {
  if (!equalsIgnoreCase(hop.headers.get("Expect"), "100-continue")) {
    co_return co_await sendWhileReading(/*withHead=*/true);
  }
  if (auto sent = co_await write(*head_); !sent) {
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
asio::awaitable<Result<bool>> UpstreamExchange::awaitContinue() {
  phase_ = Phase::awaitingContinue;
  CloseTimer limit(connection_, settings_.transport.expectContinueTimeout,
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
    auto event = parser_->advance(connection_.buffer());
    if (!event) {
      keepAfter_ = false;
      co_return Error{event.error()};
    }
    if (*event != ResponseParser::Event::needMore) {
      continue;
    }
    auto [ec, read] = co_await connection_.readSome(settings_.transport.readChunk);
    if (limit.fired()) {
      co_return true;  // silence: the body goes anyway
    }
    if (ec) {
      co_return Error{readFailure(ec)};
    }
  }
}

// What the sender of a body reports to the reader of the answer's head.
struct UpstreamExchange::Upload {
  explicit Upload(const asio::any_io_executor& executor) : ended(executor) {}

  WakeSignal ended;
  Status status = success();
  bool done = false;
};

// The body goes while the answer's head is read: a server may answer before it has the whole body
// (413, 401) and stop reading it. Such an early final answer is the request's; the rest of the
// body is not sent, and the connection carries nothing more.
asio::awaitable<Status> UpstreamExchange::sendWhileReading(bool withHead) {
  Upload upload(loop_.io().get_executor());
  asio::co_spawn(loop_.io(), sendInBackground(upload, withHead), asio::detached);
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
  if (!sent && (failedOnItsOwn_ || aborted_)) {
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

asio::awaitable<void> UpstreamExchange::sendInBackground(Upload& sending, bool withHead) {
  const std::string_view head = withHead ? std::string_view(*head_) : std::string_view();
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
  if (!sending.status && failedOnItsOwn_ && !uploadStopped_) {
    connection_.close();  // the caller's body failed: no answer is awaited
  }
  sending.ended.notify();
}

void UpstreamExchange::stopUpload() {
  uploadStopped_ = true;
  if (reading_ != nullptr) {
    reading_->cancel();
  }
  boost::system::error_code ignored;
  connection_.socket().cancel(ignored);  // a write the server does not take
}

// A streamed body, read from the caller piece by piece: with its declared length, or chunked.
asio::awaitable<Status> UpstreamExchange::upload() {
  const std::size_t step = settings_.transport.readChunk;
  uploadPiece_.resize(step);
  std::uint64_t total = 0;
  const auto& length = body_.length;
  while (true) {
    reading_ = body_.stream;
    auto read = co_await body_.stream->read(asio::buffer(uploadPiece_));
    reading_ = nullptr;
    body_.started = true;
    if (aborted_) {
      co_return Error{std::string(kHeadTimeout)};
    }
    if (!read) {
      failedOnItsOwn_ = true;
      co_return Error{read.error()};
    }
    total += *read;
    if (length && (total > *length || (*read == 0 && total != *length))) {
      failedOnItsOwn_ = true;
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
      const std::string size = fmt::format(FMT_COMPILE("{:x}\r\n"), piece.size());
      sent = co_await write(size, piece, "\r\n");
    }
    if (!sent) {
      co_return sent;
    }
  }
}

asio::awaitable<Status> UpstreamExchange::write(std::string_view head, std::string_view body,
                                                std::string_view tail) {
  if (uploadStopped_) {
    co_return Error{"write: the answer came before the whole body"};
  }
  auto [ec, written] = co_await connection_.write(head, body, tail);
  co_return wrote(ec, written);
}

Status UpstreamExchange::wrote(const boost::system::error_code& ec, std::size_t written) {
  written_ += written;
  if (ec) {
    return Error{aborted_ ? std::string(kHeadTimeout) : "write: " + dns::systemErrorText(ec)};
  }
  return success();
}

// Reads until the head of the final answer is there; interim answers (1xx but 101) are skipped.
asio::awaitable<Status> UpstreamExchange::readHead() {
  phase_ = Phase::readingHead;
  while (!parser_->headDone() || isInterim(parser_->head().status)) {
    if (parser_->headDone()) {
      newParser();  // the final answer follows
      continue;
    }
    auto event = parser_->advance(connection_.buffer());
    if (!event) {
      keepAfter_ = false;
      co_return Error{event.error()};
    }
    if (*event == ResponseParser::Event::needMore) {
      auto [ec, read] = co_await connection_.readSome(settings_.transport.readChunk);
      if (ec) {
        co_return Error{readFailure(ec)};
      }
    }
  }
  if (parser_->head().status == 101) {
    keepAfter_ = false;
    co_return Error{std::string(kUpgradeRefused)};
  }
  phase_ = Phase::readingBody;
  co_return success();
}

void UpstreamExchange::newParser() {
  parser_.emplace(ResponseParser::Limits{settings_.transport.maxResponseHeadBytes,
                                         settings_.transport.maxResponseFields},
                  toHead_, headerMap_);
}

std::string UpstreamExchange::readFailure(const boost::system::error_code& ec) {
  keepAfter_ = false;
  if (aborted_) {
    return std::string(phase_ == Phase::readingBody ? kBodyTimeout : kHeadTimeout);
  }
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
    auto ended = parser_->finish();
    return ended ? std::string() : ended.error();
  }
  return "read: " + dns::systemErrorText(ec);
}

asio::awaitable<Result<std::string_view>> UpstreamExchange::nextPiece() {
  while (true) {
    if (auto piece = pieceAtHand()) {
      co_return std::move(*piece);
    }
    auto [ec, read] = co_await connection_.readSome(settings_.transport.readChunk);
    if (!ec) {
      continue;
    }
    std::string failure = readFailure(ec);
    phase_ = Phase::done;
    if (!failure.empty()) {
      co_return Error{std::move(failure)};
    }
    co_return std::string_view();  // the close delimited the body
  }
}

std::optional<Result<std::string_view>> UpstreamExchange::pieceAtHand() {
  if (phase_ != Phase::readingBody) {
    return std::string_view();
  }
  if (aborted_) {
    return Error{std::string(kBodyTimeout)};
  }
  auto event = parser_->advance(connection_.buffer());
  if (!event) {
    keepAfter_ = false;
    phase_ = Phase::done;
    return Error{event.error()};
  }
  if (*event == ResponseParser::Event::body) {
    return parser_->piece();
  }
  if (*event == ResponseParser::Event::end) {
    phase_ = Phase::done;
    return std::string_view();
  }
  return std::nullopt;
}

bool UpstreamExchange::pieceReady() const {
  return phase_ != Phase::readingBody || parser_->done() || connection_.buffer().size() > 0;
}

}  // namespace waygate::client
