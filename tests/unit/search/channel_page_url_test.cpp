/*
 * Pins down how channelPageUrl writes a channel name and a keyword into an address of the form
 * base/s/channel?q=keyword. A table compares the exact text case by case. A second test goes the
 * other way: it parses the address again and checks that decoding gives back the channel as one
 * path segment.
 */
#include "search/channel_page_url.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace waygate::search {
namespace {

struct UrlCase {
  const char* name;
  std::string base;
  std::string channel;
  std::string keyword;
  std::string url;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // struct's raw bytes.
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class ChannelPageUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(ChannelPageUrls, KeepTheChannelOneSegmentAndEscapeTheKeyword) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(channelPageUrl(c.base, c.channel, c.keyword), c.url);
}

// The two parts escape differently. A space is "+" in the keyword, so a real plus must become %2B,
// but it is %20 in the channel, where "=" stays plain. A "%" is escaped even in front of hex
// digits: channel "a%2F b" gives a%252F%20b. The names "." and ".." get their dots escaped, as
// plain ones would be path steps; "..." is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelPageUrls,
    testing::Values(
        UrlCase{"Plain", "https://t.me", "films", "dune", "https://t.me/s/films?q=dune"},
        UrlCase{"LoopbackBaseWithPort", "http://127.0.0.1:8081", "films", "dune",
                "http://127.0.0.1:8081/s/films?q=dune"},
        UrlCase{"SpaceBecomesPlus", "https://t.me", "films", "a b", "https://t.me/s/films?q=a+b"},
        UrlCase{"ChineseKeywordAsUtf8", "https://t.me", "films", "沙丘 2",
                "https://t.me/s/films?q=%E6%B2%99%E4%B8%98+2"},
        UrlCase{"KeywordReservedCharacters", "https://t.me", "films", "a+b&c=d/e?f#g%h",
                "https://t.me/s/films?q=a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
        UrlCase{"KeywordUnreservedKept", "https://t.me", "films", "Az09-_.~",
                "https://t.me/s/films?q=Az09-_.~"},
        UrlCase{"ChannelSlash", "https://t.me", "a/b", "x", "https://t.me/s/a%2Fb?q=x"},
        UrlCase{"ChannelQueryAndFragment", "https://t.me", "a?q=1#f", "x",
                "https://t.me/s/a%3Fq=1%23f?q=x"},
        UrlCase{"ChannelPercentAndSpace", "https://t.me", "a%2F b", "x",
                "https://t.me/s/a%252F%20b?q=x"},
        UrlCase{"ChannelChinese", "https://t.me", "电影", "x",
                "https://t.me/s/%E7%94%B5%E5%BD%B1?q=x"},
        UrlCase{"ChannelDot", "https://t.me", ".", "x", "https://t.me/s/%2E?q=x"},
        UrlCase{"ChannelDotDot", "https://t.me", "..", "x", "https://t.me/s/%2E%2E?q=x"},
        UrlCase{"ChannelThreeDots", "https://t.me", "...", "x", "https://t.me/s/...?q=x"}),
    [](const auto& info) { return info.param.name; });

TEST(ChannelPageUrl, NamesExactlyOneSegmentBelowS) {
  for (std::string channel :
       {"a/b", "a?b", "a#b", "a%2Fb", "a;b=c", "a b", ".", "..", "/", "电影"}) {
    std::string url = channelPageUrl("https://t.me", channel, "k w");
    auto parsed = boost::urls::parse_uri(url);
    ASSERT_TRUE(parsed.has_value()) << url;
    // segments() decodes, so the result compares with the raw channel: "a%2Fb" travels as a%252Fb
    // and must not come back as "a/b".
    std::vector<std::string> segments(parsed->segments().begin(), parsed->segments().end());
    EXPECT_EQ(segments, (std::vector<std::string>{"s", channel})) << url;
    EXPECT_EQ(parsed->encoded_query(), "q=k+w") << url;
    EXPECT_FALSE(parsed->has_fragment()) << url;
  }
}

}  // namespace
}  // namespace waygate::search
