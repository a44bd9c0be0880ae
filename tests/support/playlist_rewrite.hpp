// Rewriting of a whole HLS playlist text at once.
#pragma once

#include <string>
#include <string_view>

namespace waygate::proxy {

// The playlist `content`, fetched from `base`, with its relative URIs resolved by the rules of
// PlaylistRewriter (playlist_rewriter.hpp): the text it gives when fed the whole playlist.
std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base);

}  // namespace waygate::proxy
