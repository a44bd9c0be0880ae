// A compact JSON writer with HTML-safe escaping: "<", ">" and "&" become \u003c, \u003e and
// \u0026, U+2028 and U+2029 are always escaped, and bytes that are not UTF-8 become \ufffd.
// Other non-ASCII text is written as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace waygate::http {

// Appends `text` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();

  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool afterKey_ = false;
};

// {"<key>":"<value>"}, compact, no line feed: the health answer and the error object.
std::string jsonObject(std::string_view key, std::string_view value);

}  // namespace waygate::http
