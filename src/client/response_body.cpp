#include "client/response_body.hpp"

#include <fmt/format.h>

namespace waygate::client {

namespace asio = boost::asio;

ResponseBody::ResponseBody(std::shared_ptr<Call> call, bool gunzip)
    : call_(std::move(call)),
      inflater_(gunzip ? std::make_unique<ZlibDecoder>(ZlibDecoder::Format::gzip) : nullptr) {}

ResponseBody::~ResponseBody() = default;

// Not a coroutine itself: a body passed on as received is the call's own pieces.
asio::awaitable<Result<std::string_view>> ResponseBody::next() {
  return inflater_ ? nextDecoded() : call_->nextPiece();
}

std::optional<Result<std::string_view>> ResponseBody::pieceAtHand() {
  if (inflater_) {
    return std::nullopt;
  }
  return call_->pieceAtHand();
}

asio::awaitable<Result<std::string_view>> ResponseBody::nextDecoded() {
  while (true) {
    // The decoder is drained before more is fetched, since one raw piece can expand into many
    // decoded ones.
    if (!inflater_->needsInput()) {
      auto decoded = inflater_->decode();
      decodingFailed_ = !decoded;
      // An empty result is not passed on, because the reader would take it for the end of the
      // body.
      if (!decoded || !decoded->empty()) {
        co_return decoded;
      }
      continue;
    }
    if (rawEnded_) {
      if (auto ok = inflater_->finish(); !ok) {
        decodingFailed_ = true;
        co_return Error{ok.error()};
      }
      co_return std::string_view();
    }
    auto raw = co_await call_->nextPiece();
    if (!raw) {
      co_return raw;
    }
    if (raw->empty()) {
      rawEnded_ = true;
    } else {
      inflater_->feed(*raw);
    }
  }
}

asio::awaitable<Result<std::string>> ResponseBody::readAll(std::size_t cap) {
  std::string all;
  while (true) {
    auto chunk = co_await next();
    if (!chunk) {
      co_return Error{chunk.error()};
    }
    if (chunk->empty()) {
      co_return all;
    }
    // Tested before the append: with a cap of 10, 6 + 4 bytes pass and 6 + 5 fail.
    if (all.size() + chunk->size() > cap) {
      co_return Error{fmt::format("response body larger than {} bytes", cap)};
    }
    all.append(*chunk);
  }
}

}  // namespace waygate::client
