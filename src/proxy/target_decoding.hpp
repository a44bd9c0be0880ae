// Turning the catch-all value of "/api/proxy/*proxyPath" back into the target URL, and telling
// playlist targets ("m3u8/" + URL) from the others.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::proxy {

// The router has percent-decoded the path once; the entry page encodes the whole target as one
// path segment, so it is decoded a second time here. Drops the leading "/" of `proxyPath`,
// percent-decodes the rest ("+" stays "+") and appends "?" + `rawQuery` when the request had a
// query string. Fails with the decoder's text (invalid URL escape "%zz") on a malformed escape.
Result<std::string> decodeProxyTarget(std::string_view proxyPath, std::string_view rawQuery);

struct ProxyTarget {
  bool playlist = false;  // written as "m3u8/" + URL
  std::string url;        // the target without that prefix
};

// A target beginning with "m3u8/" (exact case) is a playlist target; "M3U8/x" is not.
ProxyTarget splitPlaylistPrefix(std::string target);

// A reverse proxy that merges slashes (nginx's default merge_slashes) hands
// "/api/proxy/http://host/x" on as "/api/proxy/http:/host/x": "http:/" and "https:/" (exact case)
// followed by anything but a "/" get their second slash back.
std::string restoreSchemeSlashes(std::string url);

}  // namespace waygate::proxy
