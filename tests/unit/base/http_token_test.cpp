/*
 * Checks the small parsers for header text: which characters a token or a field value may hold,
 * how a comma-separated list is walked, and which strings count as decimal numbers.
 */
#include "base/http_token.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace waygate {
namespace {

TEST(HttpToken, TokensAndFieldValues) {
  EXPECT_TRUE(isToken("X-Custom_1.!#$%&'*+^`|~"));
  for (std::string_view notToken : {"", "a b", "a:b", "a\"", "(x)", "é"}) {
    EXPECT_FALSE(isToken(notToken)) << notToken;
  }
  EXPECT_TRUE(isFieldValue("text/html; q=0.9\tand more, é"));
  for (std::string_view notValue :
       {std::string_view("a\r\nb"), std::string_view("a\0b", 3), std::string_view("a\x7f")}) {
    EXPECT_FALSE(isFieldValue(notValue));
  }
}

TEST(HttpToken, ListElementsAreTrimmedAndEmptyOnesKept) {
  std::vector<std::string> seen;
  EXPECT_TRUE(everyListElement(" a ,\tb,, c\t", [&](std::string_view element) {
    seen.emplace_back(element);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "", "c"}));
  seen.clear();
  // A callback that returns false ends the walk, so "b" is not visited and the result is false.
  EXPECT_FALSE(everyListElement("a,stop,b", [&](std::string_view element) {
    seen.emplace_back(element);
    return element != "stop";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "stop"}));
  EXPECT_TRUE(listContainsToken("keep-alive, Close", "close"));
  EXPECT_FALSE(listContainsToken("keep-alive, closed", "close"));
}

TEST(HttpToken, DecimalsAreDigitsOnlyAndFitSixtyFourBits) {
  EXPECT_EQ(parseDecimal("0"), 0u);
  EXPECT_EQ(parseDecimal("18446744073709551615"), 18446744073709551615u);
  // The last value is one past the 64-bit maximum and must be refused, not wrapped round to 0.
  for (std::string_view bad : {"", "-1", "+1", " 1", "1 ", "0x10", "1.5", "18446744073709551616"}) {
    EXPECT_EQ(parseDecimal(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace waygate
