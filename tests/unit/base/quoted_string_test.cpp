#include "base/quoted_string.hpp"

#include <gtest/gtest.h>

namespace waygate {
namespace {

TEST(QuoteString, EscapesWhatWouldNotPrint) {
  const std::pair<std::string, std::string> cases[] = {
      {"/md5/", R"("/md5/")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"tab\there\nnl\r", R"("tab\there\nnl\r")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"频道/é", "\"频道/é\""},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xc2\x85", R"("\u0085")"},
  };
  for (const auto& [input, quoted] : cases) {
    EXPECT_EQ(quoteString(input), quoted) << input;
  }
}

}  // namespace
}  // namespace waygate
