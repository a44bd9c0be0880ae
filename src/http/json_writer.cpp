/*
 * Builds compact JSON by appending to one string. first_ keeps a flag for each open container and
 * afterKey_ marks a key still waiting for its value; beforeValue reads both to decide whether a
 * comma is due. Callers pair each begin with its end and follow each key with one value.
 */
#include "http/json_writer.hpp"

#include "base/utf8.hpp"

namespace waygate::http {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";

// Writes four hex digits, highest first: 0x3c gives 003c. Codes must fit in 16 bits.
void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(kHex[(code >> shift) & 0xFu]);
  }
}

// Whether an ASCII byte can be written as it is inside a JSON string in HTML-safe form.
constexpr bool isPlainAscii(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      if (isPlainAscii(c)) {
        out.push_back(static_cast<char>(c));
      } else if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        appendUnicodeEscape(out, c);
      }
      text.remove_prefix(1);
      continue;
    }
    DecodedRune d = decodeRune(text);
    // Size 1 marks a byte that failed to decode; a genuine U+FFFD in the text takes three bytes
    // and is copied as it is.
    if ((d.rune == kInvalidRune && d.size == 1) || d.rune == 0x2028 || d.rune == 0x2029) {
      appendUnicodeEscape(out, static_cast<unsigned>(d.rune));
    } else {
      out.append(text.substr(0, d.size));
    }
    text.remove_prefix(d.size);
  }
  out.push_back('"');
}

// A value right after its key takes no comma, and neither does the first element of a container or
// a value outside one. For a second key in an object the flag is already false, so the comma goes
// in before it.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) {
      out_.push_back(',');
    }
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_.push_back('}');
  // The parent's flag was cleared when this object began, so the next sibling gets its comma.
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_.push_back(']');
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
  beforeValue();
  appendJsonString(out_, value);
  return *this;
}

std::string jsonObject(std::string_view key, std::string_view value) {
  JsonWriter writer;
  writer.beginObject().key(key).string(value).endObject();
  return writer.take();
}

}  // namespace waygate::http
