// Decoding one UTF-8 sequence at a time, for the writers that must escape text by characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace waygate {

struct DecodedRune {
  char32_t rune;     // kInvalidRune for a byte that does not start a valid sequence
  std::size_t size;  // bytes consumed; 1 for an invalid byte
};

inline constexpr char32_t kInvalidRune = 0xFFFD;

// Decodes the sequence at the front of `text` (not empty). Overlong forms, surrogates and values
// past U+10FFFF are invalid, and consume one byte.
DecodedRune decodeRune(std::string_view text);

}  // namespace waygate
