/*
 * Turns a request's headers into the list of lines meant for libcurl. requestHeaderLines collects
 * them in one vector: User-Agent, the caller's checked headers, then the lines that depend on what
 * the caller left out. Host and the body framing get no line here, and a caller's values for them
 * are dropped. An error returns no list at all.
 */
#include "client/request_headers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/beast/core/detail/base64.hpp>

#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

constexpr std::array<std::string_view, 5> kComputedHeaders = {
    "Host", "User-Agent", "Content-Length", "Transfer-Encoding", "Trailer"};

// Headers libcurl adds by itself unless the list names them.
constexpr std::array<std::string_view, 3> kCurlDefaults = {"Accept", "Expect", "Proxy-Connection"};

bool isComputed(std::string_view name) {
  return std::any_of(kComputedHeaders.begin(), kComputedHeaders.end(),
                     [&](std::string_view computed) { return equalsIgnoreCase(name, computed); });
}

// libcurl reads "X-A:" as an order to leave the header out, so an empty value needs the semicolon:
// "" gives "X-A;" and "1" gives "X-A: 1".
std::string line(std::string_view name, std::string_view value) {
  return value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
}

Status appendCallerHeaders(const HeaderMap& headers, std::vector<std::string>& lines) {
  for (const auto& entry : headers) {
    if (!isToken(entry.name)) {
      return Error{fmt::format("invalid header field name {}", quoteString(entry.name))};
    }
    // Skipped before the values are looked at, so a dropped header can fail here only for a bad
    // name.
    if (isComputed(entry.name)) {
      continue;
    }
    for (const std::string& value : entry.values) {
      if (!isFieldValue(value)) {
        return Error{fmt::format("invalid header field value for {}", quoteString(entry.name))};
      }
      lines.push_back(line(entry.name, value));
    }
  }
  return success();
}

}  // namespace

bool addsGzip(std::string_view method, const HeaderMap& headers) {
  return headers.get("Accept-Encoding").empty() && headers.get("Range").empty() && method != "HEAD";
}

std::string basicAuthorization(std::string_view user, std::string_view password) {
  const std::string plain = fmt::format("{}:{}", user, password);
  // Sized before encoding because encode() writes in place: the 9 bytes of "user:pass" take 12
  // characters.
  std::string encoded(boost::beast::detail::base64::encoded_size(plain.size()), '\0');
  encoded.resize(boost::beast::detail::base64::encode(encoded.data(), plain.data(), plain.size()));
  return "Basic " + encoded;
}

Result<std::vector<std::string>> requestHeaderLines(const HeaderInput& input) {
  std::vector<std::string> lines;
  const std::vector<std::string>* agents = input.headers.values("User-Agent");
  std::string_view agent =
      agents && !agents->empty() ? std::string_view(agents->front()) : input.defaultUserAgent;
  if (!isFieldValue(agent)) {
    return Error{fmt::format("invalid header field value for {}", quoteString("User-Agent"))};
  }
  if (!agent.empty()) {
    lines.push_back(line("User-Agent", agent));
  }
  if (auto ok = appendCallerHeaders(input.headers, lines); !ok) {
    return Error{ok.error()};
  }
  if (input.url.has_userinfo() && input.headers.get("Authorization").empty()) {
    lines.push_back(
        line("Authorization", basicAuthorization(input.url.user(), input.url.password())));
  }
  if (addsGzip(input.method, input.headers)) {
    lines.push_back(line("Accept-Encoding", "gzip"));
  }
  // Built without line(), which would turn the empty value into "Accept;" and make curl send an
  // empty header instead of none.
  for (std::string_view name : kCurlDefaults) {
    if (!input.headers.contains(name)) {
      lines.push_back(fmt::format("{}:", name));
    }
  }
  return lines;
}

}  // namespace waygate::client
