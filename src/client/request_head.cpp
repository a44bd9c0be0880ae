#include "client/request_head.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/beast/core/detail/base64.hpp>

#include "base/http_token.hpp"
#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

// Room for the head of most requests, so that writing one allocates once.
constexpr std::size_t kHeadCapacity = 1024;

// A caller's copy of these is skipped, so that no second Host and no length that contradicts the
// real framing goes out.
constexpr std::array<std::string_view, 5> kComputedHeaders = {
    "Host", "User-Agent", "Content-Length", "Transfer-Encoding", "Trailer"};

bool isComputed(std::string_view name) {
  return std::any_of(kComputedHeaders.begin(), kComputedHeaders.end(),
                     [&](std::string_view computed) { return equalsIgnoreCase(name, computed); });
}

// A request to the upstream proxy carries the proxy headers of this client alone: a caller's own
// would reach the proxy ahead of the configured credentials, and a proxy that reads the first
// value would let the caller choose the account.
bool isProxyHeader(std::string_view name) {
  return equalsIgnoreCase(name, "Proxy-Authorization") ||
         equalsIgnoreCase(name, "Proxy-Connection");
}

// Checks nothing: a line break in either part would start another field, so the caller's names and
// values pass isToken and isFieldValue first.
void appendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

void appendRequestLine(const RequestHeadInput& input, std::string& out) {
  out.append(input.method).push_back(' ');
  if (input.absoluteForm) {
    out.append(input.url.scheme()).append("://").append(input.url.encoded_host_and_port());
  }
  const std::string_view path = input.url.encoded_path();
  // A request line needs a path, so a URL with only a host and the query x=1 asks for "/?x=1".
  out.append(path.empty() ? std::string_view("/") : path);
  if (input.url.has_query()) {
    out.append("?").append(input.url.encoded_query());
  }
  out.append(" HTTP/1.1\r\n");
}

void appendFraming(const RequestHeadInput& input, std::string& out) {
  if (input.hasBody) {
    // A known length of zero still counts as known and writes "Content-Length: 0"; only an unset
    // length chooses chunked.
    if (input.bodyLength) {
      appendField(out, "Content-Length", std::to_string(*input.bodyLength));
    } else {
      appendField(out, "Transfer-Encoding", "chunked");
    }
  } else if (input.method != "GET" && input.method != "HEAD") {
    // A POST or DELETE without a body says so, which spares the server from guessing whether one
    // follows.
    appendField(out, "Content-Length", "0");
  }
}

Status appendCallerHeaders(const HeaderMap& headers, bool toProxy, std::string& out) {
  for (const auto& entry : headers) {
    if (!isToken(entry.name)) {
      return Error{fmt::format("invalid header field name {}", quoteString(entry.name))};
    }
    if (isComputed(entry.name) || (toProxy && isProxyHeader(entry.name))) {
      continue;
    }
    for (std::string_view value : entry.values) {
      if (!isFieldValue(value)) {
        return Error{fmt::format("invalid header field value for {}", quoteString(entry.name))};
      }
      appendField(out, entry.name, value);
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
  // encode() writes into existing characters and does not grow the string, so it is sized first:
  // "a:b" is 3 bytes and becomes the 4 characters "YTpi".
  std::string encoded(boost::beast::detail::base64::encoded_size(plain.size()), '\0');
  encoded.resize(boost::beast::detail::base64::encode(encoded.data(), plain.data(), plain.size()));
  return "Basic " + encoded;
}

Status writeRequestHead(const RequestHeadInput& input, std::string& out) {
  const HeaderMap::Values* agents = input.headers.values("User-Agent");
  const std::string_view agent =
      agents && !agents->empty() ? std::string_view(agents->front()) : input.defaultUserAgent;
  // Checked before the first append, so this failure leaves `out` as it was.
  if (!isFieldValue(agent)) {
    return Error{fmt::format("invalid header field value for {}", quoteString("User-Agent"))};
  }
  out.reserve(out.size() + kHeadCapacity);
  appendRequestLine(input, out);
  appendField(out, "Host", input.url.encoded_host_and_port());
  if (!agent.empty()) {
    appendField(out, "User-Agent", agent);
  }
  appendFraming(input, out);
  if (auto ok = appendCallerHeaders(input.headers, input.absoluteForm, out); !ok) {
    return ok;
  }
  // user() and password() return decoded text: p%40ss in the URL goes into the credentials as
  // p@ss.
  if (input.url.has_userinfo() && input.headers.get("Authorization").empty()) {
    appendField(out, "Authorization", basicAuthorization(input.url.user(), input.url.password()));
  }
  if (addsGzip(input.method, input.headers)) {
    appendField(out, "Accept-Encoding", "gzip");
  }
  // Depends on the string alone, not on absoluteForm, so it has to be empty for a request whose
  // receiver should not see the proxy credentials.
  if (!input.proxyAuthorization.empty()) {
    appendField(out, "Proxy-Authorization", input.proxyAuthorization);
  }
  out.append("\r\n");
  return success();
}

}  // namespace waygate::client
