// The small lexical rules of HTTP fields (RFC 9110 section 5): tokens, field values, optional
// whitespace, comma-separated lists and decimal numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace waygate {

namespace detail {

// Every field name, method and header value passes through these a byte at a time: a table and
// inline functions keep that to a load and a compare.
inline constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  }
  return table;
}();

}  // namespace detail

// tchar: letters, digits and !#$%&'*+-.^_`|~
inline bool isTokenChar(char c) {
  return detail::kTokenChars[static_cast<unsigned char>(c)];
}
// A non-empty run of token characters (a field name, a method, a list member).
inline bool isToken(std::string_view text) {
  for (char c : text) {
    if (!isTokenChar(c)) {
      return false;
    }
  }
  return !text.empty();
}
// A field value without control characters other than horizontal tab.
bool isFieldValue(std::string_view value);

inline char toLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline char toUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
// Writes `name` to `out`, which has room for it, in canonical form: the first letter and every
// letter after a hyphen upper case, the rest lower case ("content-type" -> "Content-Type"). A
// name holding a byte that is not a token character is written unchanged.
void writeCanonicalName(std::string_view name, char* out);
// ASCII case-insensitive equality, as field names and tokens compare.
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toLowerAscii(a[i]) != toLowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// `text` without leading and trailing blanks and tabs.
std::string_view trimOptionalWhitespace(std::string_view text);

// Calls `visit` with each element of a comma-separated list, trimmed of optional whitespace
// (empty elements included), until `visit` returns false. False when it did.
template <typename Visit>
bool everyListElement(std::string_view list, Visit visit) {
  while (true) {
    const auto comma = list.find(',');
    if (!visit(trimOptionalWhitespace(list.substr(0, comma)))) {
      return false;
    }
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

// Whether the comma-separated list names `token` (any letter case).
bool listContainsToken(std::string_view list, std::string_view token);

// A non-negative decimal number of digits only (no sign, no blanks) that fits 64 bits.
std::optional<std::uint64_t> parseDecimal(std::string_view text);

}  // namespace waygate
