/*
 * Checks the binary form of a ChannelPage: encoding and decoding must return an equal page, and
 * bytes that are cut short, extended, foreign or malformed must decode to nothing instead of a
 * partial page.
 */
#include "search/channel_page_codec.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace waygate::search {
namespace {

// 300 messages and a 300-byte title do not fit in one 7-bit group, so both numbers take more than
// one byte. The explicit length keeps the zero byte inside the second title's picture text.
ChannelPage samplePage() {
  ChannelPage page;
  page.messageCount = 300;
  page.entries = {
      {"https://pan.quark.cn/s/a1b2c3d4e5f6", " ", "新版 New Cut"},
      {"https://123pan.com/s/Ab-12cD?提取码:z9z9", "https://cdn.example/p.jpg?w=1&h=2", ""},
      {"https://pan.baidu.com/s/1AbC-dEf?pwd=x9y8", std::string("a\0b", 3), std::string(300, 'T')},
  };
  return page;
}

TEST(ChannelPageCodec, PagesComeBackAsTheyWent) {
  for (const ChannelPage& page : {ChannelPage{}, ChannelPage{7, {}}, samplePage()}) {
    std::optional<ChannelPage> decoded = decodeChannelPage(encodeChannelPage(page));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, page);
  }
}

// Every prefix of a valid value is cut short somewhere: none of them is a page.
TEST(ChannelPageCodec, EveryTruncationIsAMiss) {
  const std::string bytes = encodeChannelPage(samplePage());
  // Stops before the full size, since the whole value is valid.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decodeChannelPage(std::string_view(bytes).substr(0, size))) << size;
  }
}

struct ForeignCase {
  const char* name;
  std::string bytes;

  friend void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }
};

class ForeignValues : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignValues, AreMisses) {
  EXPECT_FALSE(decodeChannelPage(GetParam().bytes));
}

// Three letters, then the format version as the fourth byte, which the "other version" case
// overwrites at index 3.
const std::string kHeader("WGP\x01", 4);

// Numbers carry 7 bits per byte, with the high bit set while more follow. After the header come
// the message count and the entry count, so "\x01\x01\x7f" announces one entry whose first text
// has 127 bytes, yet only three follow. That literal is split before "abc" because those letters
// would be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    ChannelPageCodec, ForeignValues,
    testing::Values(
        ForeignCase{"empty", ""}, ForeignCase{"json", R"({"messages":3})"},
        ForeignCase{"other version", encodeChannelPage(ChannelPage{}).replace(3, 1, "\x02")},
        ForeignCase{"trailing byte", encodeChannelPage(samplePage()) + "x"},
        // 2^63 entries announced in a value of a few bytes.
        ForeignCase{"entry count past the value",
                    kHeader + std::string("\x01\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 10)},
        ForeignCase{"text longer than the value", kHeader + std::string("\x01\x01\x7f"
                                                                        "abc",
                                                                        6)},
        ForeignCase{"number past 64 bits", kHeader + std::string(10, '\xff') + "\x01"},
        ForeignCase{"number never ending", kHeader + std::string(4, '\x80')}),
    [](const testing::TestParamInfo<ForeignCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        // Test names may hold only letters, digits and underscores. The cast matters because
        // isalnum is undefined for negative values.
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace waygate::search
