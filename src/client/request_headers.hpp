// The header lines of one outgoing request, in libcurl's header-list syntax ("Name: value",
// "Name;" for an empty value, "Name:" to keep curl from sending a header of its own):
//   - the caller's headers in their order, each value on its own line, hop-by-hop ones included;
//     Host, User-Agent, Content-Length, Transfer-Encoding and Trailer are computed, never copied;
//   - User-Agent: the caller's first value, or the default; an empty value sends none;
//   - Authorization with the Basic scheme from user and password in the URL, unless given;
//   - Accept-Encoding: gzip when the caller named no encoding and no range and this is no HEAD;
//   - curl's own "Accept: */*", "Expect: 100-continue" and "Proxy-Connection" suppressed unless
//     the caller sent them.
#pragma once

#include <boost/url/url.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/header_map.hpp"
#include "base/result.hpp"

namespace waygate::client {

struct HeaderInput {
  std::string_view method;
  const boost::urls::url& url;
  const HeaderMap& headers;
  std::string_view defaultUserAgent;
};

// Whether the client asks for gzip itself (and then decodes a gzip answer).
bool addsGzip(std::string_view method, const HeaderMap& headers);

// The lines for curl, or `invalid header field name "X"` / `invalid header field value for "X"`.
Result<std::vector<std::string>> requestHeaderLines(const HeaderInput& input);

// "Basic " + base64(user ":" password).
std::string basicAuthorization(std::string_view user, std::string_view password);

}  // namespace waygate::client
