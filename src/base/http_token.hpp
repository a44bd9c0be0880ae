// The small lexical rules of HTTP fields (RFC 9110 section 5): tokens, field values, optional
// whitespace, comma-separated lists and decimal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace waygate {

// tchar: letters, digits and !#$%&'*+-.^_`|~
bool isTokenChar(char c);
// A non-empty run of token characters (a field name, a method, a list member).
bool isToken(std::string_view text);
// A field value without control characters other than horizontal tab.
bool isFieldValue(std::string_view value);

char toLowerAscii(char c);
char toUpperAscii(char c);
// ASCII case-insensitive equality, as field names and tokens compare.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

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
