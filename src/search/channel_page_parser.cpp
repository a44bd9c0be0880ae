/*
 * Turns the HTML of a channel's search page into a ChannelPage, and a ChannelPage into the
 * channel's result string. readChannelPage parses the page and walks the tree once, gathering its
 * text and its message elements. The text is checked for a refusal first; then the messages are
 * read from last to first for picture, text, title and share links. channelResult works from the
 * finished page alone, so it serves a cached page as well as one just parsed, and parseChannelPage
 * chains the two.
 */
#include "search/channel_page_parser.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <optional>
#include <unordered_set>
#include <vector>

#include "base/logger.hpp"
#include "search/channel_result_builder.hpp"
#include "search/html_document.hpp"
#include "search/page_refusal.hpp"
#include "search/share_patterns.hpp"

namespace waygate::search {
namespace {

constexpr std::string_view kMessageClass = "tgme_widget_message_wrap";
constexpr std::string_view kPictureClass = "tgme_widget_message_photo_wrap";
constexpr std::string_view kTextClass = "tgme_widget_message_text";

const RE2& picturePattern() {
  // The group takes what stands between the single quotes: background-image:url('a.jpg') gives
  // a.jpg. Double quotes or a blank after the colon do not match.
  static const RE2 pattern(R"(background-image:url\('([^']+)'\))");
  return pattern;
}

// The picture of a message: from the first picture element's style, or a single blank.
std::string_view messagePicture(HtmlNode message) {
  std::optional<HtmlNode> wrap = message.findFirstByClass(kPictureClass);
  if (!wrap) {
    // The blank keeps the picture field filled in the result string, as in "link@ $$title".
    return " ";
  }
  std::optional<std::string_view> style = wrap->attribute("style");
  re2::StringPiece url;
  if (!style || !RE2::PartialMatch(*style, picturePattern(), &url)) {
    return " ";
  }
  // The match is a view into the style attribute, which the parsed tree owns, so it must be copied
  // before the document goes.
  return url;
}

// The text of a message's text elements, then a line feed and the target of each of their links,
// last link first. False when the message has no text element.
bool readMessageText(HtmlNode message, std::string& text) {
  std::vector<HtmlNode> textElements = message.findByClass(kTextClass);
  if (textElements.empty()) {
    // The buffer is left as it was, still holding an earlier message's text, so the caller must
    // not read it after false.
    return false;
  }
  text.clear();
  for (HtmlNode element : textElements) {
    element.appendText(text);
  }
  // The elements are in document order, as this overload requires; a link below two nested text
  // elements is then returned once.
  const std::vector<HtmlNode> links = HtmlNode::findByTag(textElements, "a");
  // Reverse iterators, not std::views::reverse: clang 14 (the fuzz build) cannot compile
  // libstdc++ 12's range views.
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    // An <a> without href adds neither a line feed nor a target. With text "Film" and links x then
    // y, the buffer ends as "Film", y, x on three lines.
    if (std::optional<std::string_view> href = link->attribute("href")) {
      text += '\n';
      text += *href;
    }
  }
  return true;
}

struct PageScan {
  std::string text;                // all character data of the page, in document order
  std::vector<HtmlNode> messages;  // message elements, oldest first
};

// One walk over the whole tree.
PageScan scanPage(const HtmlDocument& document) {
  PageScan scan;
  document.root().forEachDescendant([&scan](HtmlNode node) {
    if (node.isText()) {
      // Text nodes are joined with nothing between them, so a phrase broken up by inline tags can
      // still be found as one string.
      scan.text += node.textData();
    } else if (node.hasClass(kMessageClass)) {
      scan.messages.push_back(node);
    }
  });
  return scan;
}

std::optional<Error> pageRefusal(std::string_view text, std::string_view channel) {
  // Both parts must occur, but not side by side, since the channel's name may stand between them.
  // This test comes before the rate limit, so a page holding all the phrases is reported as not
  // found.
  if (text.find("Channel with username") != std::string_view::npos &&
      text.find("not found") != std::string_view::npos) {
    return Error{fmt::format("频道 '{}' 未找到或为私有频道", channel), PageRefusal::notFound};
  }
  if (text.find("Too Many Requests") != std::string_view::npos) {
    return Error{fmt::format("频道 '{}' 请求过于频繁，请稍后重试", channel),
                 PageRefusal::rateLimited};
  }
  return std::nullopt;
}

}  // namespace

Result<ChannelPage> readChannelPage(std::string_view html, std::string_view channel) {
  // Must outlive the scan and each picture view below, which point into its tree.
  const HtmlDocument document = HtmlDocument::parse(html);
  const PageScan scan = scanPage(document);
  if (std::optional<Error> refusal = pageRefusal(scan.text, channel)) {
    return *std::move(refusal);
  }
  const SharePatterns& patterns = SharePatterns::shared();
  ChannelPage page;
  // Counts messages without text or links too, so channelResult can tell a page with no messages
  // from one whose messages hold no links.
  page.messageCount = scan.messages.size();
  std::unordered_set<std::string> emitted;
  std::string text;
  // Going backwards also decides duplicates: a link posted in two messages keeps the title and
  // picture of the newer one.
  for (auto message = scan.messages.rbegin(); message != scan.messages.rend(); ++message) {
    std::string_view picture = messagePicture(*message);
    if (!readMessageText(*message, text)) {
      continue;
    }
    std::string_view title = patterns.extractMovieTitle(text);
    for (std::string_view link : patterns.findShareLinks(text)) {
      // The set spans the whole page, so a link repeated within one message is dropped as well.
      if (!emitted.emplace(link).second) {
        continue;
      }
      // The entry owns copies: the picture lies in the document, which ends with this function,
      // and the text buffer is overwritten by the next message.
      page.entries.push_back(
          PageEntry{std::string(link), std::string(picture), std::string(title)});
    }
  }
  return page;
}

std::string channelResult(const ChannelPage& page, std::string_view channel,
                          std::string_view keyword, bool pictures) {
  ChannelResultBuilder result(channel);
  // With no entries added, the result is just the channel name and "$$$".
  if (page.messageCount == 0) {
    logLine("频道 {} 中没有找到关键词 '{}' 的消息", channel, keyword);
    return std::move(result).finish();
  }
  for (const PageEntry& entry : page.entries) {
    if (pictures) {
      result.addEntryWithPicture(entry.link, entry.picture, entry.title);
    } else {
      result.addEntry(entry.link, entry.title);
    }
  }
  logLine("频道 {}: 从 {} 条消息中找到 {} 个链接", channel, page.messageCount, page.entries.size());
  return std::move(result).finish();
}

Result<std::string> parseChannelPage(std::string_view html, std::string_view channel,
                                     std::string_view keyword, bool pictures) {
  Result<ChannelPage> page = readChannelPage(html, channel);
  if (!page) {
    // The two Result types differ in their value, so the error is rebuilt from its text and code.
    return Error{page.error(), page.errorCode()};
  }
  return channelResult(*page, channel, keyword, pictures);
}

}  // namespace waygate::search
