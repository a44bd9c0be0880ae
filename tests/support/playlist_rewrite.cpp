/*
 * Feeds the text as one piece and drains next() until it returns an empty piece; finish() comes
 * last and adds the remaining output.
 */
#include "support/playlist_rewrite.hpp"

#include "proxy/playlist_rewriter.hpp"

namespace waygate::testing {

std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base) {
  proxy::PlaylistRewriter rewriter{std::string(base)};
  std::string out;
  rewriter.feed(content);
  for (std::string_view piece = rewriter.next(); !piece.empty(); piece = rewriter.next()) {
    out.append(piece);
  }
  out.append(rewriter.finish());
  return out;
}

}  // namespace waygate::testing
