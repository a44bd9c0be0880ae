#include "base/decoder_chain.hpp"

#include <algorithm>
#include <cassert>

namespace waygate {

DecoderChain::DecoderChain(std::vector<std::unique_ptr<ContentDecoder>> stages)
    : stages_(std::move(stages)) {
  assert(!stages_.empty());
}

bool DecoderChain::needsInput() const {
  return std::all_of(stages_.begin(), stages_.end(),
                     [](const auto& stage) { return stage->needsInput(); });
}

Result<std::string_view> DecoderChain::pull(std::size_t index) {
  ContentDecoder& stage = *stages_[index];
  while (true) {
    auto decoded = stage.decode();
    if (!decoded || !decoded->empty() || index == 0) {
      return decoded;
    }
    // The stage has used up its input: feed it the next output of the stage before it, which
    // stays valid until that stage is asked again, and by then this one has used it all.
    auto input = pull(index - 1);
    if (!input || input->empty()) {
      return input;
    }
    stage.feed(*input);
  }
}

Status DecoderChain::finish() {
  for (const auto& stage : stages_) {
    if (auto ok = stage->finish(); !ok) {
      return ok;
    }
  }
  return success();
}

}  // namespace waygate
