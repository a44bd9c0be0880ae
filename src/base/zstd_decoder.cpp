#include "base/zstd_decoder.hpp"

#include <zstd.h>

namespace waygate {

ZstdDecoder::ZstdDecoder(std::size_t step)
    : step_(step), output_(step, '\0'), context_(ZSTD_createDCtx()) {
  if (context_ != nullptr) {
    ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kWindowLogMax);
  }
}

ZstdDecoder::~ZstdDecoder() {
  ZSTD_freeDCtx(context_);
}

Result<std::string_view> ZstdDecoder::decode() {
  if (context_ == nullptr) {
    return Error{"zstd: out of memory"};
  }
  ZSTD_inBuffer in{input_.data(), input_.size(), 0};
  ZSTD_outBuffer out{output_.data(), step_, 0};
  // A step that filled the output may have left decoded bytes inside the decoder: ask again.
  bool mayHoldOutput = outputFull_;
  while (out.pos < out.size && (in.pos < in.size || mayHoldOutput)) {
    mayHoldOutput = false;
    const std::size_t taken = in.pos;
    const std::size_t hint = ZSTD_decompressStream(context_, &out, &in);
    if (ZSTD_isError(hint) != 0) {
      return Error{std::string("zstd: ") + ZSTD_getErrorName(hint)};
    }
    // 0: a frame ended and everything it held is out. Otherwise the hint is the input wanted
    // next, which after the end of a frame is the header of another that may never come.
    if (hint == 0) {
      inFrame_ = false;
    } else if (in.pos > taken) {
      inFrame_ = true;
    }
  }
  input_.remove_prefix(in.pos);
  outputFull_ = out.pos == out.size;
  return std::string_view(output_.data(), out.pos);
}

Status ZstdDecoder::finish() {
  if (inFrame_) {
    return Error{"unexpected EOF"};
  }
  return success();
}

}  // namespace waygate
