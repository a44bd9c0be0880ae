// Decoding of an HTTP body's content codings (gzip, deflate, br, zstd) in bounded steps: the
// encoded body is fed piece by piece as it arrives, and each step yields at most `step` decoded
// bytes, so a highly compressible body never expands in memory. Pure code: no I/O.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace waygate {

class ContentDecoder {
 public:
  static constexpr std::size_t kDefaultStep = std::size_t{64} * 1024;

  virtual ~ContentDecoder() = default;

  // The next piece of encoded input. It must stay valid until needsInput() is true again.
  virtual void feed(std::string_view input) = 0;
  // Every byte fed so far is decoded and handed out.
  virtual bool needsInput() const = 0;
  // Up to `step` decoded bytes, valid until the next call; empty when the fed input is used up
  // (needsInput() is then true). An error means the encoding is corrupt.
  virtual Result<std::string_view> decode() = 0;
  // At the end of the encoded input: "unexpected EOF" when the encoding is unfinished.
  virtual Status finish() = 0;
};

// Codings stacked on one body past this are not decoded.
inline constexpr std::size_t kMaxStackedCodings = 2;

// The decoder for a body whose Content-Encoding values, joined into one list, read
// `contentEncoding` (codings in the order they were applied; letter case and blanks do not
// matter; "identity" and empty elements stand for nothing). Nullptr when there is nothing to
// decode; an error naming the coding when one is not gzip (or x-gzip), deflate, br or zstd, or
// when more than kMaxStackedCodings are stacked.
Result<std::unique_ptr<ContentDecoder>> makeContentDecoder(
    std::string_view contentEncoding, std::size_t step = ContentDecoder::kDefaultStep);

}  // namespace waygate
