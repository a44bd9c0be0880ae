/*
 * Turns the route's catch-all value into a target URL in separate string steps: decoding with the
 * query put back, cutting off the playlist prefix, and repairing the scheme.
 */
#include "proxy/target_decoding.hpp"

#include <string_view>
#include <utility>

#include "http/percent_decoding.hpp"

namespace waygate::proxy {
namespace {

constexpr std::string_view kPlaylistPrefix = "m3u8/";

}  // namespace

Result<std::string> decodeProxyTarget(std::string_view proxyPath, std::string_view rawQuery) {
  if (proxyPath.starts_with('/')) {
    proxyPath.remove_prefix(1);
  }
  Result<std::string> target = http::percentDecodePath(proxyPath);
  if (target && !rawQuery.empty()) {
    // The query is appended after decoding and as received, so its own escapes reach the target
    // untouched.
    target->append("?").append(rawQuery);
  }
  return target;
}

ProxyTarget splitPlaylistPrefix(std::string target) {
  if (!target.starts_with(kPlaylistPrefix)) {
    return {false, std::move(target)};
  }
  target.erase(0, kPlaylistPrefix.size());
  return {true, std::move(target)};
}

std::string restoreSchemeSlashes(std::string url) {
  for (std::string_view merged : {"http:/", "https:/"}) {
    if (url.starts_with(merged) && url.size() > merged.size() && url[merged.size()] != '/') {
      std::string restored;
      restored.reserve(url.size() + 1);
      restored.append(merged).push_back('/');
      restored.append(url, merged.size());
      return restored;
    }
  }
  return url;
}

}  // namespace waygate::proxy
