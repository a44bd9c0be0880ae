// The environment variable that sends a browser player's follow-up requests through the proxy:
//   WAYGATE_PLAYLIST_PREFIX  a path ("/api/proxy/m3u8/", "/wg/api/proxy/m3u8/") or an absolute
//                            http(s) URL ("https://wg.example/api/proxy/m3u8/") put before every
//                            entry of a rewritten playlist; unset or empty: entries stay the
//                            origin's own URLs
#pragma once

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

inline constexpr const char* kPlaylistPrefixVariable = "WAYGATE_PLAYLIST_PREFIX";

// Reads the variable's value (null when unset) into `config`, with a "/" added when it does not
// end in one. A value that is neither a path ("/" and then what a URL path may hold) nor an
// http:// or https:// URL with a host (and no query or fragment) is an error naming the variable
// and the value.
Status readPlaylistPrefixVariable(const char* value, Config& config);

}  // namespace waygate::service
