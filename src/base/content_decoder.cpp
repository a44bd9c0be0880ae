/*
 * Turns a list of content codings into the decoder that undoes it. The list is split into names,
 * leaving out blanks and "identity", and then walked from last to first to build one decoder per
 * name. A single decoder is returned as it is, while two are wrapped in a DecoderChain that passes
 * the output of one to the next. No body bytes are touched here.
 */
#include "base/content_decoder.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/brotli_decoder.hpp"
#include "base/decoder_chain.hpp"
#include "base/http_token.hpp"
#include "base/quoted_string.hpp"
#include "base/zlib_decoder.hpp"
#include "base/zstd_decoder.hpp"

namespace waygate {
namespace {

// The decoder of one coding; nullptr for one it does not know.
std::unique_ptr<ContentDecoder> decoderFor(std::string_view coding, std::size_t step) {
  if (equalsIgnoreCase(coding, "gzip") || equalsIgnoreCase(coding, "x-gzip")) {
    return std::make_unique<ZlibDecoder>(ZlibDecoder::Format::gzip, step);
  }
  if (equalsIgnoreCase(coding, "deflate")) {
    return std::make_unique<ZlibDecoder>(ZlibDecoder::Format::deflate, step);
  }
  if (equalsIgnoreCase(coding, "br")) {
    return std::make_unique<BrotliDecoder>(step);
  }
  if (equalsIgnoreCase(coding, "zstd")) {
    return std::make_unique<ZstdDecoder>(step);
  }
  return nullptr;
}

}  // namespace

Result<std::unique_ptr<ContentDecoder>> makeContentDecoder(std::string_view contentEncoding,
                                                           std::size_t step) {
  // Views into `contentEncoding`, used only within this call.
  std::vector<std::string_view> codings;
  everyListElement(contentEncoding, [&](std::string_view coding) {
    if (!coding.empty() && !equalsIgnoreCase(coding, "identity")) {
      codings.push_back(coding);
    }
    // Returning false ends the walk at the third coding, so `codings` never holds more than three
    // names, however long the list is. The check below then tells this early stop from a complete
    // walk.
    return codings.size() <= kMaxStackedCodings;
  });
  if (codings.size() > kMaxStackedCodings) {
    return Error{fmt::format("more than {} stacked content codings", kMaxStackedCodings)};
  }
  std::vector<std::unique_ptr<ContentDecoder>> stages;
  // The last coding applied is the first to decode.
  for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
    auto stage = decoderFor(*coding, step);
    if (!stage) {
      return Error{"unsupported content coding " + quoteString(*coding)};
    }
    stages.push_back(std::move(stage));
  }
  if (stages.empty()) {
    return std::unique_ptr<ContentDecoder>();
  }
  if (stages.size() == 1) {
    return std::move(stages.front());
  }
  return std::unique_ptr<ContentDecoder>(std::make_unique<DecoderChain>(std::move(stages)));
}

}  // namespace waygate
