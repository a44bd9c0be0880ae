// Writing a URL into the web proxy's own route, "/api/proxy/m3u8/" + URL, so that the route reads
// back exactly that URL.
#pragma once

#include <string>
#include <string_view>

namespace waygate::proxy {

// Appends `url` as one path segment that the route's two percent-decodings (the router's, then
// the target's own) turn back into `url`: unreserved characters, sub-delimiters, ":" and "@" stay
// as they are, and every other byte is escaped twice ("/" becomes "%252F", "%" "%2525", "?"
// "%253F"). With no "/", "?" or "#" of its own, the segment survives a browser's normalising of
// dot segments and slashes, and its query and fragment cannot come apart from it.
void appendRouteTarget(std::string_view url, std::string& out);

}  // namespace waygate::proxy
