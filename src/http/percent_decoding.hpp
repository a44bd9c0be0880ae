// Percent-decoding of a URL path: "%" and two hexadecimal digits become that byte; "+" stays "+".
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::http {

// Fails on a "%" not followed by two hexadecimal digits, with the text
//   invalid URL escape "%zz"
// naming the bad escape (the "%" and at most the two bytes after it).
Result<std::string> percentDecodePath(std::string_view text);

}  // namespace waygate::http
