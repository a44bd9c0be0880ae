#include "base/url_redaction.hpp"

#include <algorithm>

namespace waygate {
namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the authority begins: after "scheme://", or at the start of a text without a scheme.
std::size_t authorityStart(std::string_view url) {
  const auto slashes = url.find("://");
  if (slashes == std::string_view::npos || slashes == 0 || !isAsciiLetter(url.front())) {
    return 0;
  }
  const std::string_view scheme = url.substr(0, slashes);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  return valid ? slashes + 3 : 0;
}

}  // namespace

std::string redactUrlPassword(std::string_view url) {
  const std::size_t start = authorityStart(url);
  const auto at = url.rfind('@');
  if (at == std::string_view::npos || at < start) {
    return std::string(url);
  }
  const auto colon = url.find(':', start);
  if (colon == std::string_view::npos || colon > at) {
    return std::string(url);
  }
  std::string out(url.substr(0, colon + 1));
  out += "***";
  out += url.substr(at);
  return out;
}

}  // namespace waygate
