// Request-target parsing and the web proxy's target decoding: the request line's target is taken
// apart, its path percent-decoded, and the catch-all value decoded once more into the target URL.
#include "fuzz_input.hpp"
#include "http/percent_decoding.hpp"
#include "http/request_target.hpp"
#include "proxy/target_decoding.hpp"

namespace {

using waygate::fuzz::require;
namespace http = waygate::http;
namespace proxy = waygate::proxy;

// Runs one input through percent-decoding, request-target parsing and proxy-target decoding,
// comparing each result with one worked out separately. When a parsed path falls under the prefix
// below, checkRequestTarget passes the remainder and the query on to checkProxyTarget. That path
// has been decoded once already, so the proxy's step is a second decoding: %2541 becomes %41 and
// then "A". The entry point also calls checkProxyTarget on the raw text, so that it runs even for
// input that is no valid target.
constexpr std::string_view kCatchAllPrefix = "/api/proxy";

void checkPercentDecoding(std::string_view text) {
  auto decoded = http::percentDecodePath(text);
  if (!decoded) {
    require(decoded.error().starts_with("invalid URL escape \"%"), "an escape error names it");
    require(text.find('%') != std::string_view::npos, "only a \"%\" can be a bad escape");
    return;
  }
  require(decoded->size() <= text.size(), "decoding never grows the text");
  if (text.find('%') == std::string_view::npos) {
    require(*decoded == text, "a text without escapes decodes to itself");
  }
  // Every byte escaped, upper and lower case hexadecimal in turn, decodes back.
  std::string escaped;
  // The case alternates by position, so two bytes 0xAB become %AB%ab.
  for (std::size_t i = 0; i < decoded->size(); ++i) {
    const char* digits = i % 2 == 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto byte = static_cast<unsigned char>((*decoded)[i]);
    escaped += '%';
    escaped += digits[byte >> 4];
    escaped += digits[byte & 0xF];
  }
  auto again = http::percentDecodePath(escaped);
  require(again && *again == *decoded, "escaped bytes decode back");
}

void checkProxyTarget(std::string_view proxyPath, std::string_view rawQuery) {
  auto target = proxy::decodeProxyTarget(proxyPath, rawQuery);
  // Just one leading slash is dropped: "/a" decodes to "a", but "//a" to "/a".
  auto path = http::percentDecodePath(proxyPath.starts_with('/') ? proxyPath.substr(1) : proxyPath);
  // The query has no part in success or failure; a bad escape in the path alone decides.
  require(target.ok() == path.ok(), "the target decodes as its path does");
  if (!target) {
    return;
  }
  require(target->starts_with(*path), "the target is the decoded path first");
  if (!rawQuery.empty()) {
    require(target->substr(path->size()) == "?" + std::string(rawQuery), "the query follows");
  }
  // Copied because the next line moves the target's value away.
  const std::string whole = *target;
  proxy::ProxyTarget split = proxy::splitPlaylistPrefix(std::move(target).value());
  require(split.playlist == whole.starts_with("m3u8/"), "playlist targets start with m3u8/");
  require((split.playlist ? "m3u8/" + split.url : split.url) == whole, "splitting loses nothing");
}

void checkRequestTarget(std::string_view text) {
  // HTTP gives CONNECT a target form of its own, so the same text is tried under both methods.
  for (std::string_view method : {"GET", "CONNECT"}) {
    auto target = http::parseRequestTarget(text, method);
    if (!target) {
      continue;
    }
    if (text.starts_with('/')) {
      const std::size_t question = text.find('?');
      // Without a "?" question is npos, and substr then takes the whole text.
      auto path = http::percentDecodePath(text.substr(0, question));
      require(path && target->path == *path, "an origin-form path is the decoded path");
      require(question != std::string_view::npos || target->rawQuery.empty(), "no ? no query");
      require(target->scheme.empty(), "an origin-form target has no scheme");
    }
    // The prefix must be followed by a slash, so /api/proxyfoo is passed over. The size test
    // guards the index after it.
    if (target->path.starts_with(kCatchAllPrefix) && target->path.size() > kCatchAllPrefix.size() &&
        target->path[kCatchAllPrefix.size()] == '/') {
      // The slash stays at the front of the value, and checkProxyTarget allows for it.
      checkProxyTarget(std::string_view(target->path).substr(kCatchAllPrefix.size()),
                       target->rawQuery);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = waygate::fuzz::asText(data, size);
  checkPercentDecoding(text);
  checkRequestTarget(text);
  checkProxyTarget(text, {});
  return 0;
}
