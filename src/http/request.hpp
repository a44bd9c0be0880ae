// An incoming request as handlers see it. The body is read on demand through `body`.
#pragma once

#include <string>

#include "base/body_reader.hpp"
#include "base/header_map.hpp"

namespace waygate::http {

struct Request {
  std::string method;
  std::string target;     // the request-target exactly as received
  std::string scheme;     // the scheme of an absolute-URI request-target, else empty
  std::string path;       // percent-decoded, not cleaned
  std::string rawQuery;   // the text after "?", as received
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  HeaderMap headers;
  std::string host;  // the "Host" header, which is not kept among `headers`
  BodyReader* body = nullptr;
  bool hasBody = false;  // a body was announced (Content-Length > 0 or chunked)
  std::string clientAddress;
};

}  // namespace waygate::http
