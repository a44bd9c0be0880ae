// Helpers shared by the fuzz targets: reading an input as text, taking it apart into fields, and
// stopping on a broken property with a message that says which one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace waygate::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};  // NOLINT: bytes as chars
}

// Removes and returns the text up to the first line feed (not included), or all of it.
inline std::string_view takeLine(std::string_view& input) {
  const std::size_t feed = input.find('\n');
  std::string_view line = input.substr(0, feed);
  input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
  return line;
}

// A property every input must keep; a broken one stops the run like a crash, so libFuzzer
// saves the input.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace waygate::fuzz
