/*
 * Walks the raw query pair by pair and returns at the first match. Splitting comes before
 * decoding, so an escaped "&" or "=" stays inside its name or value.
 */
#include "http/query_string.hpp"

#include <optional>

#include "http/percent_decoding.hpp"

namespace waygate::http {
namespace {

std::optional<std::string> decodeComponent(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') {
      c = ' ';
    }
  }
  // Blanks are put in before the escapes are decoded: the other way round, "%2B" would end as a
  // blank instead of "+".
  auto decoded = percentDecodePath(spaced);
  if (!decoded) {
    return std::nullopt;
  }
  return std::move(*decoded);
}

}  // namespace

std::string firstQueryValue(std::string_view rawQuery, std::string_view key) {
  while (!rawQuery.empty()) {
    auto amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) {
      continue;
    }
    // Without "=" the whole pair is the name and the value is empty.
    auto eq = pair.find('=');
    auto name = decodeComponent(pair.substr(0, eq));
    auto value =
        decodeComponent(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (name && value && *name == key) {
      return std::move(*value);
    }
  }
  return {};
}

}  // namespace waygate::http
