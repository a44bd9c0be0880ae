// The head of one outgoing request, in this order: the request line, Host (from the URL),
// User-Agent (the caller's first value, or the default; an empty value sends none), the body
// framing, then the caller's headers in their order with every value, hop-by-hop ones included.
// Host, User-Agent, Content-Length, Transfer-Encoding and Trailer are computed, never copied. Then
// Authorization with the Basic scheme from the URL's user and password unless the caller sent one,
// Accept-Encoding: gzip when the client decodes the answer itself, and Proxy-Authorization for a
// plain-HTTP request sent to an http proxy. Such a request carries none of the caller's
// Proxy-Authorization and Proxy-Connection values: the proxy sees the configured credentials only.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/header_map.hpp"
#include "base/result.hpp"

namespace waygate::client {

struct RequestHeadInput {
  std::string_view method;
  const boost::urls::url& url;
  const HeaderMap& headers;
  std::string_view defaultUserAgent;
  bool hasBody = false;
  std::optional<std::uint64_t> bodyLength;  // of a body; none means chunked
  bool absoluteForm = false;                // the whole URL in the request line (to a proxy)
  std::string_view proxyAuthorization;      // "Basic ..." for the proxy, or empty
};

// Appends the head to `out`, or fails with `invalid header field name "X"` or
// `invalid header field value for "X"`.
Status writeRequestHead(const RequestHeadInput& input, std::string& out);

// Whether the client asks for gzip itself (and then decodes a gzip answer): the caller named no
// encoding and no range, and this is no HEAD.
bool addsGzip(std::string_view method, const HeaderMap& headers);

// "Basic " + base64(user ":" password).
std::string basicAuthorization(std::string_view user, std::string_view password);

}  // namespace waygate::client
