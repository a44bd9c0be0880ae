/*
 * Scans header text byte by byte without allocating; trimmed views and list elements point into
 * the caller's buffer and last no longer than it does.
 */
#include "base/http_token.hpp"

#include <algorithm>
#include <charconv>

namespace waygate {

bool isFieldValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Plain char may be signed: without the cast, 0xE9 would be negative, pass for a control byte
    // and be refused.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

void writeCanonicalName(std::string_view name, char* out) {
  bool token = true;
  bool upper = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    token = token && isTokenChar(c);
    out[i] = upper ? toUpperAscii(c) : toLowerAscii(c);
    upper = out[i] == '-';
  }
  // Letters are already changed by now; the second copy turns "X y" back into "x y".
  if (!token) {
    std::copy(name.begin(), name.end(), out);
  }
}

std::string_view trimOptionalWhitespace(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool listContainsToken(std::string_view list, std::string_view token) {
  return !everyListElement(
      list, [&](std::string_view element) { return !equalsIgnoreCase(element, token); });
}

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // Parsing stops at a non-digit without an error, so "12a" is caught only by stop != end.
  if (text.empty() || ec != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace waygate
