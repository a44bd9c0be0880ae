// The request-target of a request line, taken apart.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "http/request.hpp"

namespace waygate::http {

struct RequestTarget {
  std::string scheme;    // only for an absolute URI ("http://host/path")
  std::string path;      // percent-decoded, "+" kept, not cleaned
  std::string rawQuery;  // after "?", as received
};

// Accepts origin form ("/a/b?q"), absolute form ("http://h/a?q"), "*", and an authority
// ("host:port", for CONNECT: empty path). Fails on anything else and on a bad percent-escape.
Result<RequestTarget> parseRequestTarget(std::string_view target, std::string_view method);
// The same for `request.target` of `request.method`, written into the request's scheme, path and
// rawQuery in place of what they held, in the storage they have.
Status parseRequestTarget(Request& request);

}  // namespace waygate::http
