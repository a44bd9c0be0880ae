// Unicode white space, as text trimming treats it.
#pragma once

#include <string_view>

namespace waygate {

// Unicode's White_Space characters: \t \n \v \f \r, blank, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isUnicodeSpace(char32_t rune);

// `text` without leading and trailing Unicode white space.
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace waygate
