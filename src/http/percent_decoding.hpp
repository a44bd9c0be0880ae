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
// The same, decoded into `out` in place of what it held, in the storage it has (`text` must not
// be a part of `out`). On failure `out` holds the text decoded up to the bad escape.
Status percentDecodePathInto(std::string_view text, std::string& out);

}  // namespace waygate::http
