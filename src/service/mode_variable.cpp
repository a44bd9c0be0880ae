/*
 * Turns the mode variable's text into the mode value. The match is exact and case-sensitive, so
 * "Release" is an error rather than a silent fall back to debug.
 */
#include "service/mode_variable.hpp"

#include <fmt/format.h>

#include <string_view>

#include "base/quoted_string.hpp"

namespace waygate::service {

Result<http::Mode> parseMode(const char* value) {
  std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty() || text == "debug") {
    return http::Mode::debug;
  }
  if (text == "release") {
    return http::Mode::release;
  }
  return Error{
      fmt::format("unknown {} value {} (known: debug, release)", kModeVariable, quoteString(text))};
}

}  // namespace waygate::service
