/*
 * Decodes in one pass, copying the runs between escapes whole; percentDecodePath wraps
 * percentDecodePathInto, which does the work.
 */
#include "http/percent_decoding.hpp"

#include <algorithm>

#include "base/quoted_string.hpp"

namespace waygate::http {
namespace {

// -1 marks a byte that is no hexadecimal digit, since 0 is a valid value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

Result<std::string> percentDecodePath(std::string_view text) {
  std::string out;
  if (auto decoded = percentDecodePathInto(text, out); !decoded) {
    return Error{decoded.error()};
  }
  return out;
}

Status percentDecodePathInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // The text up to the next escape goes over as it is.
      const std::size_t escape = std::min(text.find('%', i), text.size());
      out.append(text.substr(i, escape - i));
      // The loop's ++i then lands on the "%". escape is at least 1 here, so nothing wraps.
      i = escape - 1;
      continue;
    }
    // A digit missing at the end counts as a bad one: "%4" fails like "%4z". "%2F" gives 2 * 16 +
    // 15 = 47, "/".
    int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return Error{"invalid URL escape " + quoteString(text.substr(i, 3))};
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return success();
}

}  // namespace waygate::http
