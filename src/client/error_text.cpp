/*
 * Builds the one-line text of a failed request from its method, quoted URL and cause.
 */
#include "client/error_text.hpp"

#include <fmt/format.h>

#include <cctype>

#include "base/quoted_string.hpp"

namespace waygate::client {

std::string methodWord(std::string_view method) {
  if (method.empty()) {
    return "Get";
  }
  std::string word(method);
  // The cast to unsigned char is required, as toupper() is undefined for negative values other
  // than EOF.
  word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  for (std::size_t i = 1; i < word.size(); ++i) {
    word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  return word;
}

std::string requestError(std::string_view method, std::string_view url, std::string_view cause) {
  return fmt::format("{} {}: {}", methodWord(method), quoteString(url), cause);
}

}  // namespace waygate::client
