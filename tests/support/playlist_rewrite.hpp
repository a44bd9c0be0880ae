// Rewriting of a whole HLS playlist text at once: the streaming rewriter fed one piece, the
// reference the tests and the fuzzer hold its output to.
#pragma once

#include <string>
#include <string_view>

namespace waygate::testing {

// The playlist `content`, fetched from `base`, with its relative URIs resolved by the rules of
// proxy::PlaylistRewriter (proxy/playlist_rewriter.hpp): the text it gives when fed the whole
// playlist.
std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base);

}  // namespace waygate::testing
