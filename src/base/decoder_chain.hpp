// Stacked content codings ("Content-Encoding: gzip, br"), decoded by one decoder per coding from
// the last applied to the first, each fed the output of the one before it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "base/content_decoder.hpp"

namespace waygate {

class DecoderChain final : public ContentDecoder {
 public:
  // `stages` in decoding order: the first gets the encoded input, the last gives the output.
  explicit DecoderChain(std::vector<std::unique_ptr<ContentDecoder>> stages);

  void feed(std::string_view input) override { stages_.front()->feed(input); }
  bool needsInput() const override;
  Result<std::string_view> decode() override { return pull(stages_.size() - 1); }
  Status finish() override;

 private:
  // The next output of stage `index`, feeding it from the stages before it as it needs.
  Result<std::string_view> pull(std::size_t index);

  std::vector<std::unique_ptr<ContentDecoder>> stages_;
};

}  // namespace waygate
