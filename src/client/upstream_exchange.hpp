// One request and its answer on one upstream connection, in phases: writing the request, awaiting
// "100 Continue" when the request asked to, reading the answer's head (interim answers skipped),
// reading its body, done. A request body goes while the answer's head is read, so that an answer
// that comes before the whole body (413, 401) is the request's. The connection stays its owner's;
// whether it may carry another request is known once the body has ended (reusable()).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/body_reader.hpp"
#include "base/result.hpp"
#include "client/client_loop.hpp"
#include "client/redirect_policy.hpp"
#include "client/response_head.hpp"
#include "client/response_parser.hpp"
#include "client/upstream_connection.hpp"
#include "client/upstream_route.hpp"

namespace waygate::client {

// The body of a request as a call sends it, on every hop and attempt.
struct CallBody {
  BodyKind kind = BodyKind::none;
  std::shared_ptr<const std::string> text;  // replayable
  BodyReader* stream = nullptr;             // read once
  std::optional<std::uint64_t> length;      // of the stream; none means chunked
  bool started = false;  // some of the stream was read from the caller: it cannot go again
};

class UpstreamExchange {
 public:
  enum class Phase { writing, awaitingContinue, readingHead, readingBody, done };

  // `headerMap`: the answer's fields go into its head's HeaderMap too (ResponseParser).
  UpstreamExchange(ClientLoop& loop, UpstreamConnection& connection, CallBody& body,
                   bool headerMap);
  UpstreamExchange(const UpstreamExchange&) = delete;
  UpstreamExchange& operator=(const UpstreamExchange&) = delete;

  // Sends the hop's request and reads the head of its final answer. An answer that switches
  // protocols fails it: upgrades are not relayed.
  boost::asio::awaitable<Status> send(const Hop& hop, const UpstreamRoute& route);
  ResponseHead& head() { return parser_->head(); }

  // The next piece of the answer's body, valid until the next call; empty at its end.
  boost::asio::awaitable<Result<std::string_view>> nextPiece();
  // The same when the buffer holds it; nothing when a read from the network is needed first.
  std::optional<Result<std::string_view>> pieceAtHand();
  // nextPiece() would answer without reading from the network.
  bool pieceReady() const;

  // The deadline struck: the connection closes and a read of the caller's body ends, so that
  // whatever the exchange waits on fails.
  void abort();

  Phase phase() const { return phase_; }
  // Bytes of the request that went out.
  std::uint64_t written() const { return written_; }
  // Some of an answer came back.
  bool answerStarted() const { return parser_ && parser_->started(); }
  // Sending the request again would fail the same way: the request itself or the caller's body
  // failed.
  bool failedOnItsOwn() const { return failedOnItsOwn_; }
  // The answer ended cleanly and the connection may carry another request.
  bool reusable() const;

 private:
  struct Upload;

  boost::asio::awaitable<Status> sendBody(const Hop& hop);
  boost::asio::awaitable<Result<bool>> awaitContinue();
  boost::asio::awaitable<Status> sendWhileReading(bool withHead);
  boost::asio::awaitable<void> sendInBackground(Upload& sending, bool withHead);
  void stopUpload();
  boost::asio::awaitable<Status> upload();
  boost::asio::awaitable<Status> readHead();
  boost::asio::awaitable<Status> write(std::string_view head, std::string_view body = {},
                                       std::string_view tail = {});
  // Counts what a write took and names its failure.
  Status wrote(const boost::system::error_code& ec, std::size_t written);
  // A parser for the next answer.
  void newParser();
  std::string readFailure(const boost::system::error_code& ec);

  ClientLoop& loop_;
  const ClientSettings& settings_;
  UpstreamConnection& connection_;
  CallBody& body_;
  Phase phase_ = Phase::writing;
  std::optional<ResponseParser> parser_;
  std::string* head_ = nullptr;    // the request head being written, in the connection's buffer
  std::string uploadPiece_;        // a piece of a streamed request body
  BodyReader* reading_ = nullptr;  // the caller's body while a read of it waits
  std::uint64_t written_ = 0;
  bool aborted_ = false;
  bool failedOnItsOwn_ = false;
  bool uploadStopped_ = false;  // the answer came before the whole body: the rest stays unsent
  bool keepAfter_ = true;       // the connection may carry another request after this answer
  bool toHead_ = false;         // the answers are to a HEAD request
  bool headerMap_;
};

}  // namespace waygate::client
