/*
 * Decodes arbitrary bytes one rune at a time and either copies a rune's original bytes or writes
 * an escape for it. Quoting and control escaping share the decoder and the escape writer, but
 * quoting also escapes quotes, backslashes and invisible format characters. The functions that
 * return a string reserve room and leave the work to the appending ones.
 */
#include "base/quoted_string.hpp"

#include <fmt/format.h>

#include <iterator>

#include "base/utf8.hpp"

namespace waygate {
namespace {

// C0, DEL and C1: what a terminal may act on.
bool isControl(char32_t r) {
  return r < 0x20 || r == 0x7F || (r >= 0x80 && r < 0xA0);
}

// Format characters and separators that print nothing visible.
bool isPrintable(char32_t r) {
  if (isControl(r) || r == 0xAD) {
    return false;
  }
  return !((r >= 0x200B && r <= 0x200F) || (r >= 0x2028 && r <= 0x202E) ||
           (r >= 0x2060 && r <= 0x206F) || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB));
}

// Printable ASCII that a quoted text holds unescaped: all but the quote and the backslash.
bool isPlainAscii(char c) {
  // A byte of 0x80 or more fails whether char is signed (negative) or unsigned (too large), so it
  // goes to the decoder.
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

void appendEscaped(std::string& out, char32_t r) {
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < 0x80) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(r));
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string quoteString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    // Most of a path or a message is printable ASCII: such a run goes out as it is.
    std::size_t plain = 0;
    while (plain < text.size() && isPlainAscii(text[plain])) {
      ++plain;
    }
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) {
      break;
    }
    DecodedRune d = decodeRune(text);
    // The size is tested too: the same rune value decoded from a longer sequence is not a broken
    // byte and goes on to the branches below.
    if (d.rune == kInvalidRune && d.size == 1) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[0]));
    } else if (d.rune == '"' || d.rune == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(d.rune));
    } else if (isPrintable(d.rune)) {
      out.append(text.substr(0, d.size));
    } else {
      appendEscaped(out, d.rune);
    }
    text.remove_prefix(d.size);
  }
  out.push_back('"');
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedControls(out, text);
  return out;
}

void appendEscapedControls(std::string& out, std::string_view text) {
  while (!text.empty()) {
    DecodedRune d = decodeRune(text);
    if (d.rune == kInvalidRune && d.size == 1) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[0]));
    } else if (isControl(d.rune)) {
      appendEscaped(out, d.rune);
    } else {
      // Backslashes stay single here, so a backslash followed by n in the input reads the same as
      // an escaped line feed.
      out.append(text.substr(0, d.size));
    }
    text.remove_prefix(d.size);
  }
}

}  // namespace waygate
