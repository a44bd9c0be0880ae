#include "base/unicode_space.hpp"

#include "base/utf8.hpp"

namespace waygate {
namespace {

// The size of the UTF-8 sequence that ends `text` (not empty), or 1 when its last byte ends none.
std::size_t lastRuneSize(std::string_view text) {
  std::size_t start = text.size() - 1;
  const std::size_t limit = text.size() >= 4 ? text.size() - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) {
    --start;
  }
  const std::size_t size = text.size() - start;
  return decodeRune(text.substr(start)).size == size ? size : 1;
}

}  // namespace

bool isUnicodeSpace(char32_t rune) {
  switch (rune) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return rune >= 0x2000 && rune <= 0x200A;
  }
}

std::string_view trimUnicodeSpace(std::string_view text) {
  while (!text.empty()) {
    DecodedRune first = decodeRune(text);
    if (!isUnicodeSpace(first.rune)) {
      break;
    }
    text.remove_prefix(first.size);
  }
  while (!text.empty()) {
    const std::size_t size = lastRuneSize(text);
    if (!isUnicodeSpace(decodeRune(text.substr(text.size() - size)).rune)) {
      break;
    }
    text.remove_suffix(size);
  }
  return text;
}

}  // namespace waygate
