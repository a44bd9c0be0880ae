#include "http/json_writer.hpp"

#include <gtest/gtest.h>

namespace waygate::http {
namespace {

TEST(JsonString, EscapesHtmlSeparatorsControlsAndInvalidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"https://pan.baidu.com/s/1?pwd=ab&x=1", R"("https://pan.baidu.com/s/1?pwd=ab\u0026x=1")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\x01\x1f", R"("\n\r\t\u0001\u001f")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"名称：电影 $$ ## @", "\"名称：电影 $$ ## @\""},
      {"ok\xff\xc3(", R"("ok\ufffd\ufffd(")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"😀", "\"😀\""},
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    appendJsonString(out, input);
    EXPECT_EQ(out, expected);
  }
}

TEST(JsonWriter, WritesCompactNestedValues) {
  JsonWriter writer;
  writer.beginObject().key("results").beginArray().string("a$$$").string("").endArray().endObject();
  EXPECT_EQ(writer.text(), R"({"results":["a$$$",""]})");
  EXPECT_EQ(jsonObject("error", "bad <x>"), R"({"error":"bad \u003cx\u003e"})");
  JsonWriter empty;
  empty.beginObject().key("results").beginArray().endArray().endObject();
  EXPECT_EQ(empty.text(), R"({"results":[]})");
}

}  // namespace
}  // namespace waygate::http
