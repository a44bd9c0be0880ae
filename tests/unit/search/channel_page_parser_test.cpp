/*
 * Runs parseChannelPage on saved pages and on small HTML snippets, and compares the single string
 * it returns. That string is the channel name and "$$$", then entries joined by "##", each made of
 * a link, an optional "@" with a picture, "$$" and a title, where one space stands for a missing
 * picture or title. ParserLog catches the log lines meanwhile, so the tests also pin what the
 * parser reports about its counts.
 */
#include "search/channel_page_parser.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.hpp"

namespace waygate::search {
namespace {

// Binary mode keeps the bytes as stored. A missing file fails the test but does not stop it, so
// later checks then run on an empty page.
std::string readPage(const std::string& name) {
  std::ifstream file(std::string(WAYGATE_TEST_DATA) + "/search/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Captures the program's log lines while alive, keeping only the messages of the parser.
class ParserLog {
 public:
  ParserLog() {
    // The sink holds a pointer to this object, which is why the destructor removes it and copying
    // is forbidden: a copy's destructor would silence the original. The fatal assertions work here
    // because the lambda returns nothing.
    setLogSink([this](std::string_view line) {
      constexpr std::string_view kSource = " channel_page_parser.cpp:";
      std::size_t source = line.find(kSource);
      // A line from another source file fails the test instead of being dropped silently.
      ASSERT_NE(source, std::string_view::npos) << line;
      // Searching from behind the file name skips the line number and any colon in the text before
      // it.
      std::size_t message = line.find(": ", source + kSource.size());
      ASSERT_NE(message, std::string_view::npos) << line;
      ASSERT_TRUE(line.ends_with('\n')) << line;
      // Cuts two characters for ": " in front and one for the line feed at the end. With the
      // separator at 10 in a line of 20 bytes, 7 are kept, from 12 to 18.
      messages_.emplace_back(line.substr(message + 2, line.size() - message - 3));
    });
  }
  ~ParserLog() { setLogSink({}); }
  ParserLog(const ParserLog&) = delete;
  ParserLog& operator=(const ParserLog&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// Messages newest first: 105 (no picture wrap), 104 (a wrap without a picture, no title, a link
// both written and linked), 103 (nested markup, links only in href, entities), 102 (a picture but
// no text: skipped), 101 (its Quark link was posted again in 105, so only 105's entry appears).
// A "tgme_widget_message_wrapper" block between them is no message.
const std::string kChannelEntriesWithoutPictures =
    "films$$$"
    "https://pan.quark.cn/s/a1b2c3d4e5f6$$新版 New Cut##"
    "https://cloud.189.cn/t/AbCdEfGhIjKl（访问码：k3v9）$$新版 New Cut##"
    "https://drive.uc.cn/s/uc77aa88?public=1$$ ##"
    "https://123pan.com/s/Ab-12cD?提取码:z9z9$$ ##"
    "https://115.com/s/sw3abcd?password=x7y8#$$沙丘 Dune 🏜##"
    "https://pan.baidu.com/s/1q2w3e4r&pwd=k9m2$$沙丘 Dune 🏜##"
    "https://pan.baidu.com/s/1AbC-dEf?pwd=x9y8$$旧版 Old Cut";

// The same seven links in the same order as above. With pictures on, each one gets an "@",
// followed by a space where its message has no picture, and links from one message share its
// picture.
const std::string kChannelEntriesWithPictures =
    "films$$$"
    "https://pan.quark.cn/s/a1b2c3d4e5f6@ $$新版 New Cut##"
    "https://cloud.189.cn/t/AbCdEfGhIjKl（访问码：k3v9）@ $$新版 New Cut##"
    "https://drive.uc.cn/s/uc77aa88?public=1@ $$ ##"
    "https://123pan.com/s/Ab-12cD?提取码:z9z9@ $$ ##"
    "https://115.com/s/sw3abcd?password=x7y8#@https://cdn.example/dune.jpg?w=640&h=360$$沙丘 Dune "
    "🏜##"
    "https://pan.baidu.com/s/1q2w3e4r&pwd=k9m2@https://cdn.example/dune.jpg?w=640&h=360$$沙丘 Dune "
    "🏜##"
    "https://pan.baidu.com/s/1AbC-dEf?pwd=x9y8@https://cdn.example/old.jpg$$旧版 Old Cut";

TEST(ChannelPage, CollectsDistinctLinksNewestFirst) {
  for (bool pictures : {false, true}) {
    SCOPED_TRACE(pictures);
    ParserLog log;
    Result<std::string> result =
        parseChannelPage(readPage("channel_page.html"), "films", "沙丘", pictures);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, pictures ? kChannelEntriesWithPictures : kChannelEntriesWithoutPictures);
    // All five messages count, including the one without text and the one whose link is a repeat,
    // whereas the links are counted after duplicates are removed.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"频道 films: 从 5 条消息中找到 7 个链接"});
  }
}

// Finding no message is a success with a bare channel prefix. Only the log line differs from a
// page that has messages without links, and it is the one that names the keyword.
TEST(ChannelPage, WithoutMessagesIsAnEmptyResult) {
  ParserLog log;
  Result<std::string> result =
      parseChannelPage(readPage("no_messages.html"), "films", "沙丘 2", true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "films$$$");
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"频道 films 中没有找到关键词 '沙丘 2' 的消息"});
}

TEST(ChannelPage, RefusalPagesAreErrors) {
  struct Refusal {
    const char* page;
    std::string error;
  };
  for (const Refusal& refusal :
       {Refusal{"channel_not_found.html", "频道 'ghost_films' 未找到或为私有频道"},
        Refusal{"too_many_requests.html", "频道 'ghost_films' 请求过于频繁，请稍后重试"}}) {
    SCOPED_TRACE(refusal.page);
    ParserLog log;
    Result<std::string> result =
        parseChannelPage(readPage(refusal.page), "ghost_films", "x", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), refusal.error);
    // A refusal is reported through the result alone, so the parser must return before it logs any
    // count.
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST(ChannelPage, MessagesWithoutLinksGiveNoEntries) {
  ParserLog log;
  // The class attributes are unquoted on purpose, and the second message has no text element at
  // all, yet still counts. A title without a link gives no entry.
  const std::string html =
      "<div class=tgme_widget_message_wrap><div class=tgme_widget_message_text>名称：A "
      "描述：B</div></div>"
      "<div class=tgme_widget_message_wrap></div>";
  Result<std::string> result = parseChannelPage(html, "films", "A", true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "films$$$");
  EXPECT_EQ(log.messages(), std::vector<std::string>{"频道 films: 从 2 条消息中找到 0 个链接"});
}

// Small pages, each showing one rule.
struct PageCase {
  const char* name;
  std::string html;
  bool pictures;
  std::string expected;  // the result string, or the error text for "!"-prefixed expectations

  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class ChannelPageRules : public testing::TestWithParam<PageCase> {};

TEST_P(ChannelPageRules, GiveTheExpectedResult) {
  const PageCase& c = GetParam();
  ParserLog log;
  Result<std::string> result = parseChannelPage(c.html, "ch", "kw", c.pictures);
  // The leading "!" picks the error branch. It is put back in front of the actual error below, so
  // both sides compare in full.
  if (c.expected.starts_with('!')) {
    ASSERT_FALSE(result.ok()) << *result;
    EXPECT_EQ("!" + result.error(), c.expected);
  } else {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, c.expected);
  }
}

// The helpers insert their argument as raw markup, so cases can nest elements freely.
std::string message(const std::string& inner) {
  return "<div class=\"tgme_widget_message_wrap\">" + inner + "</div>";
}

std::string text(const std::string& inner) {
  return "<div class=\"tgme_widget_message_text\">" + inner + "</div>";
}

// The style sits in double quotes, so it may use only single quotes itself.
std::string photo(const std::string& style) {
  return "<a class=\"tgme_widget_message_photo_wrap\" style=\"" + style + "\"></a>";
}

// Not found needs both "Channel with username" and "not found", in either order and anywhere on
// the page, even beside a message with links. It wins over too many requests when both match. The
// texts are matched across element borders and inside scripts.
const std::string kNotFound = "!频道 'ch' 未找到或为私有频道";
const std::string kTooMany = "!频道 'ch' 请求过于频繁，请稍后重试";

// The first picture wrap decides: when it has no style, a later one is not tried, and a space
// after "background-image:" is enough to miss. Links found only in href are added from the last to
// the first, so h2 precedes h1. Link text joins the message text, which lets "描述" inside a link
// end the title at "T". A nested text element is read with its parent and again by itself, so "ab"
// plus "12" becomes "ab1212".
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelPageRules,
    testing::Values(
        PageCase{"FirstPictureWrapOnly",
                 message("<a class=\"tgme_widget_message_photo_wrap\"></a>" +
                         photo("background-image:url('https://cdn.example/2.jpg')") +
                         text("https://pan.quark.cn/s/p1")),
                 true, "ch$$$https://pan.quark.cn/s/p1@ $$ "},
        PageCase{"PicturePatternIsExact",
                 message(photo("background-image: url('https://cdn.example/1.jpg')") +
                         text("https://pan.quark.cn/s/p2")),
                 true, "ch$$$https://pan.quark.cn/s/p2@ $$ "},
        PageCase{"PictureFromAnyPlaceInTheStyle",
                 message(photo("width:9px;background-image:url('a.jpg');x:url('b.jpg')") +
                         text("https://pan.quark.cn/s/p3")),
                 true, "ch$$$https://pan.quark.cn/s/p3@a.jpg$$ "},
        PageCase{"HrefsAppendedLastFirst",
                 message(text("<a href=\"https://pan.quark.cn/s/h1\">一</a>"
                              "<a href=\"https://pan.quark.cn/s/h2\">二</a><a>无</a>")),
                 false, "ch$$$https://pan.quark.cn/s/h2$$ ##https://pan.quark.cn/s/h1$$ "},
        PageCase{"LinkTextIsMessageText",
                 message(text("名称：T<a href=\"https://pan.quark.cn/s/h3\">描述</a>：d")), false,
                 "ch$$$https://pan.quark.cn/s/h3$$T"},
        PageCase{"AllTextElementsOfAMessage",
                 message(text("名称：T 描述：d") + "<p>https://pan.quark.cn/s/notintext</p>" +
                         text("https://pan.quark.cn/s/second")),
                 false, "ch$$$https://pan.quark.cn/s/second$$T"},
        PageCase{
            "NestedTextElementCountsTwice",
            message(text(
                "https://pan.quark.cn/s/ab<span class=\"tgme_widget_message_text\">12</span>")),
            false, "ch$$$https://pan.quark.cn/s/ab1212$$ "},
        PageCase{"UsernameTextAloneIsNoRefusal", "<p>Channel with username and some text</p>",
                 false, "ch$$$"},
        PageCase{"NotFoundInEitherOrder",
                 "<p>not found</p>" + message(text("https://pan.quark.cn/s/x")) +
                     "<p>Channel with username @ch</p>",
                 false, kNotFound},
        PageCase{"NotFoundBeforeTooMany",
                 "<title>Too Many Requests</title><p>Channel with username x not found</p>", false,
                 kNotFound},
        PageCase{"TooManyAcrossElements", "<p>Too Many <b>Requests</b></p>", false, kTooMany},
        PageCase{"TooManyInScript", "<script>var e = 'Too Many Requests';</script>", false,
                 kTooMany}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::search
