// The body of an answer, read piece by piece. Each piece comes straight out of the connection's
// buffer, and the next is read from the network only when the reader asks for it, so a slow
// reader holds the sender back instead of filling memory. A gzip body the client asked for itself
// is decoded in bounded steps as it is read. Once the body has ended its connection goes back to
// the pool; destroying the body before that closes the connection. It must not outlive the event
// loop it was received on.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/zlib_decoder.hpp"
#include "client/call.hpp"

namespace waygate::client {

class ResponseBody {
 public:
  ResponseBody(std::shared_ptr<Call> call, bool gunzip);
  ~ResponseBody();
  ResponseBody(const ResponseBody&) = delete;
  ResponseBody& operator=(const ResponseBody&) = delete;
  ResponseBody(ResponseBody&&) noexcept = default;
  ResponseBody& operator=(ResponseBody&&) noexcept = default;

  // The next bytes of the body, valid until the next call; empty when the body has ended. An
  // error means the body was cut short (deadline, reset, corrupt gzip ...).
  boost::asio::awaitable<Result<std::string_view>> next();
  // The same when it is at hand, for a body passed on as received; nothing when next() would
  // have to wait, and for a body decoded on the way.
  std::optional<Result<std::string_view>> pieceAtHand();
  // The body is relayed for as long as it keeps moving: from now on it is cut only when the
  // upstream sends nothing for the length of the client's time-out, not by the request's deadline.
  void cutOnlyWhenSilent() { call_->cutOnlyWhenSilent(); }
  // Why next() failed.
  BodyCut cut() const { return decodingFailed_ ? BodyCut::decoding : call_->cut(); }
  // next() would answer without waiting (known only for a body passed on as received).
  bool ready() const { return !inflater_ && call_->pieceReady(); }

  // The whole (rest of the) body, or an error once it grows past `cap` bytes.
  boost::asio::awaitable<Result<std::string>> readAll(std::size_t cap);

 private:
  boost::asio::awaitable<Result<std::string_view>> nextDecoded();

  std::shared_ptr<Call> call_;
  std::unique_ptr<ZlibDecoder> inflater_;
  bool rawEnded_ = false;
  bool decodingFailed_ = false;
};

}  // namespace waygate::client
