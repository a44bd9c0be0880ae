// The "zstd" content coding (RFC 8878). Concatenated frames are decoded one after the other. A
// frame may ask for a window of at most 8 MiB, the limit the content coding sets for decoders, so
// one body never holds more than that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/content_decoder.hpp"

// libzstd's decoding context, kept out of this header so that only this layer sees the library.
struct ZSTD_DCtx_s;

namespace waygate {

class ZstdDecoder final : public ContentDecoder {
 public:
  static constexpr int kWindowLogMax = 23;

  explicit ZstdDecoder(std::size_t step = kDefaultStep);
  ~ZstdDecoder() override;
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  void feed(std::string_view input) override { input_ = input; }
  bool needsInput() const override { return input_.empty() && !outputFull_; }
  Result<std::string_view> decode() override;
  Status finish() override;

 private:
  std::size_t step_;
  std::string output_;
  ZSTD_DCtx_s* context_;
  std::string_view input_;  // fed, not yet decoded
  bool inFrame_ = false;    // a frame has begun and not ended
  bool outputFull_ = false;
};

}  // namespace waygate
