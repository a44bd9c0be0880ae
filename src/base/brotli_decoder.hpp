// The "br" content coding (RFC 7932). Bytes after the end of the stream are ignored, as browsers
// do. A stream may declare a window of at most 8 MiB (the limit the zstd decoder keeps too), so
// one body never holds more than that: the 16 MiB window of WBITS 24 is refused as corrupt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/content_decoder.hpp"

// libbrotli's decoder state, kept out of this header so that only this layer sees the library.
struct BrotliDecoderStateStruct;

namespace waygate {

class BrotliDecoder final : public ContentDecoder {
 public:
  static constexpr int kWindowBitsMax = 23;

  explicit BrotliDecoder(std::size_t step = kDefaultStep);
  ~BrotliDecoder() override;
  BrotliDecoder(const BrotliDecoder&) = delete;
  BrotliDecoder& operator=(const BrotliDecoder&) = delete;

  void feed(std::string_view input) override;
  bool needsInput() const override { return input_.empty() && !outputFull_; }
  Result<std::string_view> decode() override;
  Status finish() override;

 private:
  std::size_t step_;
  std::string output_;
  BrotliDecoderStateStruct* state_;
  std::string_view input_;  // fed, not yet decoded
  bool begun_ = false;      // some input arrived
  bool ended_ = false;      // the stream ended; what follows is ignored
  bool outputFull_ = false;
};

}  // namespace waygate
