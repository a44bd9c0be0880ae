// The head of an answer: status code, status text as received, and the header fields.
#pragma once

#include <string>

#include "base/field_list.hpp"
#include "base/header_map.hpp"

namespace waygate::client {

struct ResponseHead {
  int status = 0;
  std::string statusText;  // "200 OK"
  HeaderMap headers;       // left empty for a caller that asked for the fields alone
  FieldList fields;        // every field in the order received
};

}  // namespace waygate::client
