/*
 * Decides which headers cross the proxy and builds the header sets for both directions. On the way
 * back copyResponseHeaders runs first, dropping per-connection headers, and the no-store and
 * cross-origin setters run after it, so that their values win over the upstream's. For a rewritten
 * body, removeUpstreamBodyHeaders also has to follow the copy, since it works on the headers
 * already placed on the response. The functions keep no state between calls.
 */
#include "proxy/header_policy.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace waygate::proxy {
namespace {

constexpr std::array<std::string_view, 7> kHopByHopHeaders = {
    "Connection", "Keep-Alive", "Transfer-Encoding", "TE",
    "Trailer",    "Upgrade",    "Proxy-Connection"};

// Only `text` is folded to lower case, so a needle holding a capital letter would never match.
bool containsIgnoreCase(std::string_view text, std::string_view lowerNeedle) {
  auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                           [](char a, char b) { return toLowerAscii(a) == b; });
  return found != text.end();
}

}  // namespace

std::string ensureProtocol(std::string_view target, std::string_view scheme) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    return std::string(target);
  }
  std::string out;
  // The 3 is the length of "://": "https" and "example.org/x" need 5 + 3 + 13 = 21 bytes.
  out.reserve(scheme.size() + 3 + target.size());
  out.append(scheme).append("://").append(target);
  return out;
}

void copyHeaders(const HeaderMap& from, HeaderMap& to) {
  for (const HeaderMap::Entry& entry : from) {
    for (const std::string& value : entry.values) {
      to.add(entry.name, value);
    }
  }
}

void setNoCacheHeaders(HeaderMap& headers) {
  headers.set("Cache-Control", "no-store");
}

void setCorsHeaders(HeaderMap& headers) {
  headers.set("Access-Control-Allow-Origin", "*");
  headers.set("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
  headers.set("Access-Control-Allow-Headers", "*");
}

bool isHopByHopHeader(std::string_view name) {
  return std::any_of(kHopByHopHeaders.begin(), kHopByHopHeaders.end(),
                     [&](std::string_view hop) { return equalsIgnoreCase(hop, name); });
}

bool isHopByHopHeader(std::string_view name, const HeaderMap& message) {
  return isHopByHopHeader(name, message.values("Connection"));
}

bool isHopByHopHeader(std::string_view name, const HeaderMap::Values* connection) {
  if (isHopByHopHeader(name)) {
    return true;
  }
  // A null `connection` leaves the decision to the fixed list alone.
  return connection != nullptr &&
         std::any_of(connection->begin(), connection->end(),
                     [&](const std::string& list) { return listContainsToken(list, name); });
}

void copyResponseHeaders(HeaderMap upstream, HeaderMap& response) {
  std::vector<HeaderMap::Entry> entries = std::move(upstream).release();
  // The Connection entry is hop-by-hop itself, so it stays in place while the others move out.
  const auto named = std::find_if(
      entries.begin(), entries.end(),
      [](const HeaderMap::Entry& entry) { return equalsIgnoreCase(entry.name, "Connection"); });
  const HeaderMap::Values* connection = named != entries.end() ? &named->values : nullptr;
  for (HeaderMap::Entry& entry : entries) {
    // Skipping comes before the entry's values are touched, which keeps `connection` pointing at
    // intact values for the rest of the loop.
    if (isHopByHopHeader(entry.name, connection)) {
      continue;
    }
    entry.values.erase(std::remove_if(entry.values.begin(), entry.values.end(),
                                      [](const std::string& value) { return value.empty(); }),
                       entry.values.end());
    response.remove(entry.name);  // the upstream's values replace, in the upstream's order
    // An entry left without values has still cleared the response's own values of that name; {"",
    // "a"} goes out as "a" alone.
    if (!entry.values.empty()) {
      response.replace(std::move(entry));
    }
  }
}

void removeUpstreamBodyHeaders(HeaderMap& headers) {
  for (std::string_view name :
       {"Content-Length", "Content-Encoding", "ETag", "Content-MD5", "Digest", "Accept-Ranges"}) {
    headers.remove(name);
  }
}

std::string contentCodings(const HeaderMap& headers) {
  std::string list;
  if (const HeaderMap::Values* values = headers.values("Content-Encoding")) {
    for (const std::string& value : *values) {
      // Two values "gzip" and "br" give "gzip, br"; without the header the list stays empty.
      list.append(list.empty() ? "" : ", ").append(value);
    }
  }
  return list;
}

// Searching inside the value lets parameters follow the type, as in "application/x-mpegURL;
// charset=utf-8".
bool isPlaylistContentType(std::string_view contentType) {
  return containsIgnoreCase(contentType, "application/vnd.apple.mpegurl") ||
         containsIgnoreCase(contentType, "application/x-mpegurl");
}

}  // namespace waygate::proxy
