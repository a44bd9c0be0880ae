#include "proxy/header_policy.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace waygate::proxy {
namespace {

constexpr std::array<std::string_view, 7> kHopByHopHeaders = {
    "Connection", "Keep-Alive", "Transfer-Encoding", "TE",
    "Trailer",    "Upgrade",    "Proxy-Connection"};
constexpr std::size_t kLongestHopByHop = std::string_view("Transfer-Encoding").size();

bool containsIgnoreCase(std::string_view text, std::string_view lowerNeedle) {
  auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                           [](char a, char b) { return toLowerAscii(a) == b; });
  return found != text.end();
}

}  // namespace

std::string ensureProtocol(std::string target, std::string_view scheme) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    return target;
  }
  std::string out;
  out.reserve(scheme.size() + 3 + target.size());
  out.append(scheme).append("://").append(target);
  return out;
}

void copyHeaders(const HeaderMap& from, HeaderMap& to) {
  for (const HeaderMap::Entry& entry : from) {
    for (std::string_view value : entry.values) {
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
  // Most names are longer than any of them: those need no comparison.
  if (name.size() > kLongestHopByHop) {
    return false;
  }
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
  return connection != nullptr &&
         std::any_of(connection->begin(), connection->end(),
                     [&](std::string_view list) { return listContainsToken(list, name); });
}

void copyResponseHeaders(HeaderMap upstream, HeaderMap& response) {
  const HeaderMap::Values* listed = upstream.values("Connection");
  // Views of the map's texts, which stay where they are while its entries move.
  const HeaderMap::Values connection = listed != nullptr ? *listed : HeaderMap::Values();
  upstream.retain([&](HeaderMap::Entry& entry) {
    entry.values.erase(std::remove(entry.values.begin(), entry.values.end(), std::string_view()),
                       entry.values.end());
    return !isHopByHopHeader(entry.name, &connection);
  });
  if (response.empty()) {
    response = std::move(upstream);
    return;
  }
  for (const HeaderMap::Entry& entry : upstream) {
    response.remove(entry.name);  // the upstream's values replace, in the upstream's order
    response.replace(entry);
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
    for (std::string_view value : *values) {
      list.append(list.empty() ? "" : ", ").append(value);
    }
  }
  return list;
}

bool isPlaylistContentType(std::string_view contentType) {
  return containsIgnoreCase(contentType, "application/vnd.apple.mpegurl") ||
         containsIgnoreCase(contentType, "application/x-mpegurl");
}

}  // namespace waygate::proxy
