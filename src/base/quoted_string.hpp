// A text in double quotes, as a programmer would write it in source code: quotes and backslashes
// escaped, control and other non-printing characters as \n, \t, \x7f, \u2028, and bytes that are
// not UTF-8 as \xff. Printable non-ASCII characters stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace waygate {

std::string quoteString(std::string_view text);

}  // namespace waygate
