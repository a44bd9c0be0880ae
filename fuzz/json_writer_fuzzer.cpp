// The JSON writer: whatever text goes in, the output is compact, HTML-safe, valid JSON that
// decodes back to the text with each byte that is not UTF-8 replaced by U+FFFD. The input is
// written as one string, then also read as a recipe for a nested document.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "http/json_writer.hpp"

namespace {

using waygate::fuzz::require;
using Tokens = std::vector<std::string>;

// Checks the writer by round trip: text is written as JSON, parsed back by an independent strict
// reader and compared with what went in. A lone string is tried first; then writeValue builds a
// nested document and records the tokens it expects as it goes, and CompactJsonReader must produce
// the same list. The expected side passes its text through withInvalidReplaced, because bytes that
// are not UTF-8 do not survive writing. sequenceLength serves both the expected side and the
// reader, so the two agree on what is well formed.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[i] (Unicode table 3-7), 0 when there is
// none.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  // The step through unsigned char matters where char is signed: 0xE2 would otherwise widen to a
  // huge value and miss every range below.
  auto at = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[k]));
  };
  const unsigned lead = at(i);
  if (lead < 0x80) {
    return 1;
  }
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they get 0
  // like a stray continuation byte.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // Must precede the reads of later bytes: a text ending in E2 80 gives 0 here instead of being
  // read past its end.
  if (length == 0 || i + length > text.size()) {
    return 0;
  }
  // Four leads narrow the second byte's range. E0 and F0 raise the lower bound to shut out
  // overlong forms, ED lowers the upper one to shut out surrogates (ED A0 would be U+D800), and F4
  // lowers it to stop at U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead == 0xE0) {
    low = 0xA0;
  } else if (lead == 0xED) {
    high = 0x9F;
  } else if (lead == 0xF0) {
    low = 0x90;
  } else if (lead == 0xF4) {
    high = 0x8F;
  }
  if (at(i + 1) < low || at(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = i + 2; k < i + length; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

std::string withInvalidReplaced(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequenceLength(text, i);
    out.append(length == 0 ? kReplacement : text.substr(i, length));
    // A failure skips one byte, not the length its lead announced. E2 80 41 therefore becomes two
    // replacements and then "A".
    i += length == 0 ? 1 : length;
  }
  return out;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which escape() ensures. U+20AC takes
// the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A strict reader of compact JSON (RFC 8259 without white space) holding only objects, arrays
// and strings, which turns a document into tokens: "{", "}", "[", "]", "k:" + key, "s:" + string.
class CompactJsonReader {
 public:
  explicit CompactJsonReader(std::string_view text) : text_(text) {}

  // Bytes left after the value make the document invalid. Tokens are appended, and a failed read
  // leaves those gathered so far.
  bool document(Tokens& tokens) { return value(tokens, 0) && pos_ == text_.size(); }

  bool string(std::string& out) {
    if (!consume('"')) {
      return false;
    }
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // JSON allows control characters in a string only as escapes, so a raw one fails.
      if (c < 0x20) {
        return false;
      }
      if (c == '\\') {
        if (!escape(out)) {
          return false;
        }
        // escape() has already moved pos_ past the whole escape.
        continue;
      }
      const std::size_t length = sequenceLength(text_, pos_);
      if (length == 0) {
        return false;
      }
      out.append(text_.substr(pos_, length));
      pos_ += length;
    }
    return false;
  }

  bool atEnd() const { return pos_ == text_.size(); }

 private:
  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
      // Setting bit 0x20 lowers the letter, so "B" and "b" both give 11.
      return (c | 0x20) - 'a' + 10;
    }
    return -1;
  }

  bool hex4(unsigned& code) {
    // Checked once for all four digits, so the loop can index without further checks.
    if (pos_ + 4 > text_.size()) {
      return false;
    }
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexValue(text_[pos_++]);
      if (digit < 0) {
        return false;
      }
      code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  bool escape(std::string& out) {
    ++pos_;
    if (pos_ >= text_.size()) {
      return false;
    }
    const char c = text_[pos_++];
    // The two strings run in parallel: "n" is at index 5 of the first, and index 5 of the second
    // is a line feed.
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meaning = "\"\\/\b\f\n\r\t";
    if (auto k = simple.find(c); k != std::string_view::npos) {
      out += meaning[k];
      return true;
    }
    unsigned code = 0;
    if (c != 'u' || !hex4(code)) {
      return false;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (!consume('\\') || !consume('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return false;
      }
      // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      // A low surrogate without a high one before it encodes no character.
      return false;
    }
    appendUtf8(out, code);
    return true;
  }

  bool value(Tokens& tokens, int depth) {
    // Bounds the recursion. writeValue nests at most six containers, so its documents stay far
    // below this.
    if (depth > 64) {
      return false;
    }
    std::string text;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      if (!string(text)) {
        return false;
      }
      tokens.push_back("s:" + text);
      return true;
    }
    const bool object = consume('{');
    if (!object && !consume('[')) {
      return false;
    }
    tokens.emplace_back(object ? "{" : "[");
    const char close = object ? '}' : ']';
    // The closing bracket is tried only before a member, never straight after a comma, so a
    // trailing comma as in ["a",] fails when value() meets the bracket.
    for (bool first = true; !consume(close); first = false) {
      if (!first && !consume(',')) {
        return false;
      }
      if (object) {
        std::string key;
        if (!string(key) || !consume(':')) {
          return false;
        }
        tokens.push_back("k:" + key);
      }
      if (!value(tokens, depth + 1)) {
        return false;
      }
    }
    tokens.emplace_back(object ? "}" : "]");
    return true;
  }

  // Only a view: the text must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
};

void checkHtmlSafe(std::string_view json) {
  require(json.find_first_of("<>&") == std::string_view::npos, "no raw < > &");
  require(json.find("\xE2\x80\xA8") == std::string_view::npos &&
              json.find("\xE2\x80\xA9") == std::string_view::npos,
          "no raw U+2028 or U+2029");
}

void checkString(std::string_view text) {
  // The leading "x" shows whether the function appends or overwrites; it is cut off before the
  // JSON is read.
  std::string json = "x";
  waygate::http::appendJsonString(json, text);
  require(json.front() == 'x', "appending keeps what was there");
  std::string_view appended = std::string_view(json).substr(1);
  checkHtmlSafe(appended);
  CompactJsonReader reader(appended);
  std::string decoded;
  require(reader.string(decoded) && reader.atEnd(), "a written string is one JSON string");
  require(decoded == withInvalidReplaced(text), "the string decodes back");
}

// Writes a random document and the tokens it must read back as.
void writeValue(FuzzedDataProvider& recipe, waygate::http::JsonWriter& writer, Tokens& expected,
                int depth) {
  // At depth 6 only strings are written, which ends the recursion whatever the recipe says.
  const int kind = depth < 6 ? recipe.ConsumeIntegralInRange(0, 2) : 0;
  if (kind == 0) {
    std::string text = recipe.ConsumeRandomLengthString(32);
    writer.string(text);
    expected.push_back("s:" + withInvalidReplaced(text));
    return;
  }
  const bool object = kind == 1;
  object ? writer.beginObject() : writer.beginArray();
  expected.emplace_back(object ? "{" : "[");
  const int members = recipe.ConsumeIntegralInRange(0, 4);
  // An exhausted recipe adds no more members, but the container is still closed below, so the
  // document stays complete.
  for (int i = 0; i < members && recipe.remaining_bytes() > 0; ++i) {
    if (object) {
      std::string key = recipe.ConsumeRandomLengthString(16);
      writer.key(key);
      // Tokens keep order and repeated keys, which a map would lose, so duplicate keys are
      // compared too.
      expected.push_back("k:" + withInvalidReplaced(key));
    }
    writeValue(recipe, writer, expected, depth + 1);
  }
  object ? writer.endObject() : writer.endArray();
  expected.emplace_back(object ? "}" : "]");
}

void checkDocument(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider recipe(data, size);
  waygate::http::JsonWriter writer;
  Tokens expected;
  writeValue(recipe, writer, expected, 0);
  checkHtmlSafe(writer.text());
  Tokens tokens;
  require(CompactJsonReader(writer.text()).document(tokens), "a written document is valid JSON");
  require(tokens == expected, "a written document reads back as written");

  const std::string key = recipe.ConsumeRandomLengthString(16);
  const std::string value = recipe.ConsumeRemainingBytesAsString();
  // document() appends, so the tokens of the first document must go first.
  tokens.clear();
  // The left side of && fills tokens before the right side compares them.
  require(CompactJsonReader(waygate::http::jsonObject(key, value)).document(tokens) &&
              tokens == Tokens{"{", "k:" + withInvalidReplaced(key),
                               "s:" + withInvalidReplaced(value), "}"},
          "a one-key object reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkString(waygate::fuzz::asText(data, size));
  checkDocument(data, size);
  return 0;
}
