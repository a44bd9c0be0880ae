// The answer of the proxy client: the head of the last hop and its body as a stream.
#pragma once

#include <optional>
#include <string>

#include "base/field_list.hpp"
#include "base/header_map.hpp"
#include "client/response_body.hpp"

namespace waygate::client {

struct Response {
  int status = 0;
  std::string statusText;  // "200 OK", as received
  HeaderMap headers;       // every value of multi-valued fields, in order (unless not asked for)
  FieldList fields;        // the same fields as received, one per line
  std::string finalUrl;    // the URL of the last hop, after redirects
  std::optional<ResponseBody> body;  // held in place: reset() ends it early
};

}  // namespace waygate::client
