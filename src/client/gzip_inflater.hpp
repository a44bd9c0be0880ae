// Decodes a gzip body in bounded steps as its reader asks for it: each step yields at most `step`
// bytes, so a highly compressible body never expands in memory. Concatenated gzip members are
// decoded one after the other, as gzip readers do.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::client {

class GzipInflater {
 public:
  static constexpr std::size_t kDefaultStep = std::size_t{64} * 1024;

  explicit GzipInflater(std::size_t step = kDefaultStep);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // The next piece of compressed input. It must stay valid until needsInput() is true again.
  void feed(std::string_view input);
  bool needsInput() const { return stream_.avail_in == 0 && !outputFull_; }

  // Up to `step` decoded bytes, valid until the next call; empty when the fed input is used up.
  Result<std::string_view> inflate();

  // At the end of the compressed input: "unexpected EOF" when a member is unfinished.
  Status finish() const;

 private:
  std::size_t step_;
  std::string output_;
  z_stream stream_{};
  bool inMember_ = false;
  bool outputFull_ = false;
};

}  // namespace waygate::client
