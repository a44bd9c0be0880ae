// The two content codings zlib decodes:
//   - gzip: concatenated gzip members are decoded one after the other, as gzip readers do; bytes
//     after a member that do not start another one are an invalid header.
//   - deflate: a zlib-wrapped stream, or a raw deflate stream as browsers also accept (told apart
//     by the first two bytes); bytes after the end of the stream are ignored, as browsers do.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/content_decoder.hpp"

namespace waygate {

class ZlibDecoder final : public ContentDecoder {
 public:
  enum class Format { gzip, deflate };

  explicit ZlibDecoder(Format format, std::size_t step = kDefaultStep);
  ~ZlibDecoder() override;
  ZlibDecoder(const ZlibDecoder&) = delete;
  ZlibDecoder& operator=(const ZlibDecoder&) = delete;

  void feed(std::string_view input) override;
  bool needsInput() const override;
  Result<std::string_view> decode() override;
  Status finish() override;

 private:
  // Deflate: collects the first two bytes, then starts zlib on the wrapper they show.
  bool started();
  // Hands zlib the part of the fed input it has not seen yet, once it used up the last part.
  void refill();
  std::string corruption(int status) const;

  Format format_;
  std::size_t step_;
  std::string output_;
  z_stream stream_{};
  bool initialised_ = false;
  std::string_view input_;  // fed, not yet handed to zlib
  std::string head_;        // deflate: the first bytes, until the wrapper is known
  bool inStream_ = false;   // a member or stream has begun and not ended
  bool ended_ = false;      // deflate: the stream ended; what follows is ignored
  bool outputFull_ = false;
};

}  // namespace waygate
