/*
 * Checks the two things SharePatterns reads out of a message's text: the share links of the known
 * drive hosts, and the title and description that follow the Chinese markers for name and
 * description. Each has a table of cases and one parameterized test that runs the text through the
 * shared() instance. The link table mostly probes where a match must end, the description table
 * where the title stops and what gets trimmed.
 */
#include "search/share_patterns.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace waygate::search {
namespace {

struct LinkCase {
  const char* name;
  std::string text;
  // Expected links in the order they stand in the text; an empty list means that nothing may
  // match.
  std::vector<std::string> links;

  // Without this GoogleTest would dump the struct's bytes when a case fails, as the type has no
  // stream operator.
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class ShareLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(ShareLinks, FindsEveryLinkLeftToRight) {
  const LinkCase& c = GetParam();
  // The result holds views, not strings. The parameter outlives the test body, so c.text stays
  // valid while they are read.
  std::vector<std::string_view> found = SharePatterns::shared().findShareLinks(c.text);
  // Copied into strings because vectors of different element types do not compare. Whole vectors
  // are compared, so an extra, missing or misplaced link fails too.
  EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.links);
}

// Links come back as written, upper case included. When an optional suffix does not fit, the link
// is still found but ends before it: "?pwd=abc" is one character short and is dropped whole, while
// "?pwd=abcde" is cut to "?pwd=abcd". A required part that is missing loses the link: a Telecom id
// of 14 characters is cut to 12, but one of 11 gives nothing, and so does a 115 link without its
// password. Chinese text right after an id ends it, so no space is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareLinks,
    testing::Values(
        // Row 1: Aliyun (two hosts), Quark, UC; "?public=1" is kept, "?public=0" is not.
        LinkCase{"AliyunDrive",
                 "见 https://aliyundrive.com/s/AbC123 吧",
                 {"https://aliyundrive.com/s/AbC123"}},
        LinkCase{"WwwHosts",
                 "https://www.alipan.com/s/w1 和 https://WWW.123pan.com/s/w-2 和 "
                 "https://wwwx.alipan.com/s/no",
                 {"https://www.alipan.com/s/w1", "https://WWW.123pan.com/s/w-2"}},
        LinkCase{"AlipanPublic",
                 "https://alipan.com/s/xYz_9?public=1",
                 {"https://alipan.com/s/xYz_9?public=1"}},
        LinkCase{"QuarkNotPublic",
                 "https://pan.quark.cn/s/q1w2?public=0",
                 {"https://pan.quark.cn/s/q1w2"}},
        LinkCase{"UcPlainHttp", "http://drive.uc.cn/s/ucAB12", {"http://drive.uc.cn/s/ucAB12"}},
        LinkCase{"PublicKeyUpperCase",
                 "https://pan.quark.cn/s/q1?PUBLIC=1",
                 {"https://pan.quark.cn/s/q1?PUBLIC=1"}},
        // Row 2: 115 needs its password; a trailing "#" is taken.
        LinkCase{"Cloud115WithHash",
                 "https://115.com/s/sw1?password=ab12#",
                 {"https://115.com/s/sw1?password=ab12#"}},
        LinkCase{"Cloud115Cdn",
                 "https://115cdn.com/s/sw2?password=cd34 下载",
                 {"https://115cdn.com/s/sw2?password=cd34"}},
        LinkCase{"Anxia",
                 "https://anxia.com/s/sw3?password=ef56#top",
                 {"https://anxia.com/s/sw3?password=ef56#"}},
        LinkCase{"Cloud115WithoutPassword", "https://115.com/s/sw4", {}},
        LinkCase{"Cloud115PasswordKeyUpperCase",
                 "https://115.com/s/sw5?Password=z1",
                 {"https://115.com/s/sw5?Password=z1"}},
        // Row 3: Caiyun.
        LinkCase{"Caiyun",
                 "https://caiyun.139.com/m/i?0F5CJUOp5t1cg。",
                 {"https://caiyun.139.com/m/i?0F5CJUOp5t1cg"}},
        // Rows 4 and 5: Telecom, exactly twelve word characters, the full-width suffix only.
        LinkCase{"TelecomFullWidthCode",
                 "https://cloud.189.cn/t/AbCdEfGhIjKl（访问码：ab12）",
                 {"https://cloud.189.cn/t/AbCdEfGhIjKl（访问码：ab12）"}},
        LinkCase{"TelecomAsciiCode",
                 "https://cloud.189.cn/t/AbCdEfGhIjKl(访问码:ab12)",
                 {"https://cloud.189.cn/t/AbCdEfGhIjKl"}},
        LinkCase{"TelecomLongId",
                 "https://cloud.189.cn/t/AbCdEfGhIjKlMn",
                 {"https://cloud.189.cn/t/AbCdEfGhIjKl"}},
        LinkCase{"TelecomShortId", "https://cloud.189.cn/t/AbCdEfGhIjK", {}},
        // Row 6: Baidu, with "?pwd=" or "&pwd=" of exactly four characters.
        LinkCase{"BaiduPwd4",
                 "https://pan.baidu.com/s/1AbC-dEf?pwd=abcd",
                 {"https://pan.baidu.com/s/1AbC-dEf?pwd=abcd"}},
        LinkCase{"BaiduPwd3",
                 "https://pan.baidu.com/s/1AbC-dEf?pwd=abc",
                 {"https://pan.baidu.com/s/1AbC-dEf"}},
        LinkCase{"BaiduPwd5",
                 "https://pan.baidu.com/s/1AbC-dEf?pwd=abcde",
                 {"https://pan.baidu.com/s/1AbC-dEf?pwd=abcd"}},
        LinkCase{"BaiduAmpersandPwd",
                 "https://pan.baidu.com/s/1AbC&pwd=wx12",
                 {"https://pan.baidu.com/s/1AbC&pwd=wx12"}},
        // Row 7: the six 123 hosts; the code runs to "#" or white space.
        LinkCase{"Pan123WithCode",
                 "https://123pan.com/s/Ab-12cD?提取码:z9z9 谢谢",
                 {"https://123pan.com/s/Ab-12cD?提取码:z9z9"}},
        LinkCase{"Pan123CodeStopsAtHash",
                 "https://123pan.cn/s/x1?提取码:q#w",
                 {"https://123pan.cn/s/x1?提取码:q"}},
        LinkCase{"Pan123EmptyCode",
                 "https://123684.com/s/x2?提取码:",
                 {"https://123684.com/s/x2?提取码:"}},
        LinkCase{"Pan123FullWidthColon",
                 "https://123685.com/s/x3?提取码：q1",
                 {"https://123685.com/s/x3"}},
        LinkCase{"Pan123OtherHosts",
                 "https://123912.com/s/x4 https://123865.com/s/x5",
                 {"https://123912.com/s/x4", "https://123865.com/s/x5"}},
        // Across rows and around the pattern.
        LinkCase{"UpperCaseSchemeAndHost",
                 "HTTPS://PAN.BAIDU.COM/s/1ABC?PWD=ABCD",
                 {"HTTPS://PAN.BAIDU.COM/s/1ABC?PWD=ABCD"}},
        LinkCase{"FollowedByChinese",
                 "https://pan.quark.cn/s/abc123提取码1234",
                 {"https://pan.quark.cn/s/abc123"}},
        LinkCase{"SeveralInOrder",
                 "夸克https://pan.quark.cn/s/k1\n115:https://115.com/s/a?password=b#\n百度 "
                 "https://pan.baidu.com/s/1x",
                 {"https://pan.quark.cn/s/k1", "https://115.com/s/a?password=b#",
                  "https://pan.baidu.com/s/1x"}},
        LinkCase{"DotsAreLiteral", "https://pan.quarkXcn/s/abc https://pan-baidu.com/s/1abc", {}},
        LinkCase{"HostMustFollowScheme", "https://m.pan.baidu.com/s/1abc pan.baidu.com/s/1abc", {}},
        LinkCase{"OtherPath", "https://pan.baidu.com/share/1abc", {}},
        // Case folding reaches "\w": the Kelvin sign folds to k and the long s to s.
        LinkCase{"KelvinSignAndLongS",
                 "https://pan.quark.cn/s/ab\u212Acd\u017F!",
                 {"https://pan.quark.cn/s/ab\u212Acd\u017F"}}),
    [](const auto& info) { return info.param.name; });

struct TitleCase {
  const char* name;
  std::string text;
  // Expected title after trimming. A single space means that no description was matched at all,
  // while an empty string means that the markers matched with nothing but white space between
  // them.
  std::string title;
  // Empty both when nothing matched and when the matched description is blank; the title tells the
  // two apart.
  std::string description;

  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};

class MovieDescriptions : public testing::TestWithParam<TitleCase> {};

// Both parts must be found together: a name without a description marker on the same line counts
// as no match.
TEST_P(MovieDescriptions, TakesTheFirstNameAndDescription) {
  const TitleCase& c = GetParam();
  MovieDescription found = SharePatterns::shared().extractMovieDescription(c.text);
  EXPECT_EQ(found.title, c.title);
  EXPECT_EQ(found.description, c.description);
  // The title-only call must agree with the full one on every row, including the " " for no match.
  EXPECT_EQ(SharePatterns::shared().extractMovieTitle(c.text), c.title);
}

// The title ends at the first description marker that has its colon, in either width: "名称：A描述B
// 描述：C" gives the title "A描述B". The description then runs to the line feed, so a later marker
// stays in it, as in "B 描述：C". Only the line feed ends a line here: the vertical tab and U+2028
// before "Baz" are trimmed as white space and do not cut the description off. Trimming covers
// Unicode white space such as U+3000 and U+00A0, but U+200B is not white space and stays in the
// title.
INSTANTIATE_TEST_SUITE_P(
    Table, MovieDescriptions,
    testing::Values(
        TitleCase{"FullWidthColons", "名称：Foo 描述：Bar", "Foo", "Bar"},
        TitleCase{"AsciiColons", "名称:Foo描述:Bar", "Foo", "Bar"},
        TitleCase{"MixedColonsAfterPrefix", "【更新】名称:Foo 描述：Bar", "Foo", "Bar"},
        TitleCase{"LazyTitle", "名称：A 描述：B 描述：C", "A", "B 描述：C"},
        TitleCase{"MarkerNeedsItsColon", "名称：A描述B 描述：C", "A描述B", "C"},
        TitleCase{"NoDescription", "名称：Foo https://pan.quark.cn/s/x", " ", ""},
        TitleCase{"NoColonAfterName", "名称 Foo 描述：Bar", " ", ""},
        TitleCase{"StopsAtLineFeed", "名称：Foo 描述：Bar\nhttps://pan.quark.cn/s/x", "Foo", "Bar"},
        TitleCase{"NeverCrossesLineFeed", "名称：Foo\n描述：Bar", " ", ""},
        TitleCase{"FirstMatchOnly", "x\n名称：A描述：B\n名称：C描述：D", "A", "B"},
        TitleCase{"EmptyTitle", "名称：描述：Bar", "", "Bar"},
        TitleCase{"BlankTitle", "名称： \t 描述：", "", ""},
        TitleCase{"UnicodeWhiteSpaceTrimmed",
                  "名称：\u3000\u00A0Foo Bar\u2003\u0085 描述：\v\u2028Baz\u202F\u205F\u1680",
                  "Foo Bar", "Baz"},
        TitleCase{"ZeroWidthSpaceIsNotWhiteSpace", "名称：\u200BFoo\u200B描述：x",
                  "\u200BFoo\u200B", "x"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::search
