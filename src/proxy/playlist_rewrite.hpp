// Rewriting of HLS playlists so that a player that loads one through the proxy finds every
// segment, key and sub-playlist at its real address.
#pragma once

#include <string>
#include <string_view>

namespace waygate::proxy {

// Resolves every relative URI of the playlist against `base`, the URL the playlist was fetched
// from, by RFC 3986 (as players do): in a playlist at "https://example.org/live/index.m3u8" the
// line "seg1.ts" becomes "https://example.org/live/seg1.ts" and "/abs/seg1.ts" becomes
// "https://example.org/abs/seg1.ts".
//
// Lines are split at "\n"; a "\r" before it is kept after the rewritten line. URI lines are
// resolved. The quoted URI attribute of the tags that carry one (EXT-X-KEY, EXT-X-MAP,
// EXT-X-MEDIA, ...) is resolved the same way. Everything else stays byte for byte: empty lines,
// comments and other tags, URIs that already have a scheme ("https://...", "skd://...",
// "data:..."), and any line or attribute that is not a valid URI reference. When `base` is not
// an absolute URL the content is returned unchanged.
std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base);

}  // namespace waygate::proxy
