#include "base/utf8.hpp"

namespace waygate {

DecodedRune decodeRune(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::size_t size = 0;
  char32_t rune = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, rune = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, rune = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, rune = b0 & 0x07u, min = 0x10000;
  } else {
    return {kInvalidRune, 1};
  }
  if (text.size() < size) {
    return {kInvalidRune, 1};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) {
      return {kInvalidRune, 1};
    }
    rune = (rune << 6) | (byte(i) & 0x3Fu);
  }
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {kInvalidRune, 1};
  }
  return {rune, size};
}

}  // namespace waygate
