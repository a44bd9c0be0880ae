/*
 * Validates the playlist prefix as either a local path or an absolute http(s) URL, then stores it
 * ending in a slash. The two checks are independent and passing one is enough. Both refuse a
 * query, because text appended after one would not extend the path.
 */
#include "service/playlist_prefix_variable.hpp"

#include <fmt/format.h>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "base/quoted_string.hpp"

namespace waygate::service {

namespace {

bool isPath(std::string_view text) {
  if (!text.starts_with('/') || text.starts_with("//")) {
    return false;  // "//host/..." would name another host
  }
  // The origin form allows a query but no fragment, so just the query needs a test of its own.
  auto parsed = boost::urls::parse_origin_form(text);
  return parsed.has_value() && !parsed->has_query();
}

bool isHttpUrl(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed.has_value() || parsed->has_query() || !parsed->has_authority() ||
      parsed->encoded_host().empty() || parsed->has_userinfo()) {
    return false;
  }
  const auto scheme = parsed->scheme_id();
  return scheme == boost::urls::scheme::http || scheme == boost::urls::scheme::https;
}

}  // namespace

Status readPlaylistPrefixVariable(const char* value, Config& config) {
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty()) {
    config.playlistPrefix.clear();
    return success();
  }
  if (!isPath(text) && !isHttpUrl(text)) {
    return Error{fmt::format(
        "invalid {} value {}: a path such as \"/api/proxy/m3u8/\" or an http(s) URL such as "
        "\"https://proxy.example/api/proxy/m3u8/\"",
        kPlaylistPrefixVariable, quoteString(text))};
  }
  config.playlistPrefix = std::string(text);
  // "/wg" is stored as "/wg/", so that an appended entry starts a new path segment.
  if (!config.playlistPrefix.ends_with('/')) {
    config.playlistPrefix.push_back('/');
  }
  return success();
}

}  // namespace waygate::service
