#include "proxy/target_decoding.hpp"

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

}  // namespace waygate::proxy
