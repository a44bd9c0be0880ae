#include "base/brotli_decoder.hpp"

#include <brotli/decode.h>

#include <cstdint>

namespace waygate {
namespace {

// RFC 7932 9.1: the stream's first bits, read from the lowest of its first byte, give WBITS. A
// 1 then 111 is WBITS 24, the one window above 2^23; every other start is 23 at the most.
bool declaresWindowPastTheLimit(std::string_view stream) {
  static_assert(BrotliDecoder::kWindowBitsMax == 23);
  return !stream.empty() && (static_cast<unsigned char>(stream.front()) & 0x0F) == 0x0F;
}

}  // namespace

BrotliDecoder::BrotliDecoder(std::size_t step)
    : step_(step),
      output_(step, '\0'),
      state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}

BrotliDecoder::~BrotliDecoder() {
  BrotliDecoderDestroyInstance(state_);
}

void BrotliDecoder::feed(std::string_view input) {
  input_ = ended_ ? std::string_view() : input;
}

Result<std::string_view> BrotliDecoder::decode() {
  if (state_ == nullptr) {
    return Error{"brotli: out of memory"};
  }
  std::size_t availableIn = input_.size();
  const auto* nextIn = reinterpret_cast<const std::uint8_t*>(input_.data());  // NOLINT: bytes
  std::size_t availableOut = step_;
  auto* nextOut = reinterpret_cast<std::uint8_t*>(output_.data());  // NOLINT: bytes
  // A step that filled the output may have left decoded bytes inside the decoder: ask again.
  if (!ended_ && (availableIn > 0 || outputFull_)) {
    if (!begun_ && declaresWindowPastTheLimit(input_)) {
      return Error{"brotli: window larger than 8 MiB"};
    }
    begun_ = begun_ || availableIn > 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state_, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      return Error{std::string("brotli: corrupt input: ") +
                   BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))};
    }
    ended_ = result == BROTLI_DECODER_RESULT_SUCCESS;
    outputFull_ = result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  }
  input_ = ended_ ? std::string_view() : input_.substr(input_.size() - availableIn);
  return std::string_view(output_.data(), step_ - availableOut);
}

Status BrotliDecoder::finish() {
  if (begun_ && !ended_) {
    return Error{"unexpected EOF"};
  }
  return success();
}

}  // namespace waygate
