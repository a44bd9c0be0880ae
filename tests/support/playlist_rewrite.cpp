#include "proxy/playlist_rewrite.hpp"

#include "proxy/playlist_rewriter.hpp"

namespace waygate::proxy {

std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base) {
  PlaylistRewriter rewriter{std::string(base)};
  std::string out;
  rewriter.feed(content);
  for (std::string_view piece = rewriter.next(); !piece.empty(); piece = rewriter.next()) {
    out.append(piece);
  }
  out.append(rewriter.finish());
  return out;
}

}  // namespace waygate::proxy
