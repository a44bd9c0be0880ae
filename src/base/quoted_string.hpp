// A text in double quotes, as a programmer would write it in source code: quotes and backslashes
// escaped, control and other non-printing characters as \n, \t, \x7f, \u2028, and bytes that are
// not UTF-8 as \xff. Printable non-ASCII characters stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace waygate {

std::string quoteString(std::string_view text);
// The same, appended to `out`.
void appendQuoted(std::string& out, std::string_view text);

// A text written as it is, except what a terminal or a line-based log would act on: control
// characters (C0, DEL and C1) escaped as quoteString escapes them (\n, \x1b, \u009b), and bytes
// that are not UTF-8 as \xff. No quotes are added and nothing else changes, so outside text
// (a keyword, a channel name, a target) can go into a log line without ending it or steering the
// terminal.
std::string escapeControls(std::string_view text);
// The same, appended to `out`.
void appendEscapedControls(std::string& out, std::string_view text);

}  // namespace waygate
