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

constexpr std::string_view kOptionalWhitespace = " \t";

std::string_view trimWhitespace(std::string_view text) {
  size_t first = text.find_first_not_of(kOptionalWhitespace);
  if (first == std::string_view::npos) {
    return {};
  }
  size_t last = text.find_last_not_of(kOptionalWhitespace);
  return text.substr(first, last - first + 1);
}

// True when the comma-separated token list names the header.
bool listNames(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (http::equalsIgnoreCase(trimWhitespace(list.substr(0, comma)), name)) {
      return true;
    }
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

bool containsIgnoreCase(std::string_view text, std::string_view lowerNeedle) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                           [&](char a, char b) { return lower(a) == b; });
  return found != text.end();
}

}  // namespace

std::string ensureProtocol(std::string_view target, std::string_view scheme) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    return std::string(target);
  }
  std::string out;
  out.reserve(scheme.size() + 3 + target.size());
  out.append(scheme).append("://").append(target);
  return out;
}

void copyHeaders(const http::HeaderMap& from, http::HeaderMap& to) {
  for (const http::HeaderMap::Entry& entry : from) {
    for (const std::string& value : entry.values) {
      to.add(entry.name, value);
    }
  }
}

void setNoCacheHeaders(http::HeaderMap& headers) {
  headers.set("Cache-Control", "no-store");
}

void setCorsHeaders(http::HeaderMap& headers) {
  headers.set("Access-Control-Allow-Origin", "*");
  headers.set("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
  headers.set("Access-Control-Allow-Headers", "*");
}

bool isHopByHopHeader(std::string_view name) {
  return std::any_of(kHopByHopHeaders.begin(), kHopByHopHeaders.end(),
                     [&](std::string_view hop) { return http::equalsIgnoreCase(hop, name); });
}

bool isHopByHopHeader(std::string_view name, const http::HeaderMap& message) {
  if (isHopByHopHeader(name)) {
    return true;
  }
  const std::vector<std::string>* connection = message.values("Connection");
  return connection != nullptr &&
         std::any_of(connection->begin(), connection->end(),
                     [&](const std::string& list) { return listNames(list, name); });
}

void copyResponseHeaders(const http::HeaderMap& upstream, http::HeaderMap& response) {
  for (const http::HeaderMap::Entry& entry : upstream) {
    if (isHopByHopHeader(entry.name, upstream)) {
      continue;
    }
    response.remove(entry.name);
    for (const std::string& value : entry.values) {
      if (!value.empty()) {
        response.add(entry.name, value);
      }
    }
  }
}

void removeBodyEncodingHeaders(http::HeaderMap& headers) {
  headers.remove("Content-Length");
  headers.remove("Content-Encoding");
}

bool isPlaylistContentType(std::string_view contentType) {
  return containsIgnoreCase(contentType, "application/vnd.apple.mpegurl") ||
         containsIgnoreCase(contentType, "application/x-mpegurl");
}

}  // namespace waygate::proxy
