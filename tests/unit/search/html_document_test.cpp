#include "search/html_document.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/logger.hpp"
#include "search/channel_page_parser.hpp"

namespace waygate::search {
namespace {

// The "id" attributes of `nodes`, in order.
std::vector<std::string> ids(const std::vector<HtmlNode>& nodes) {
  std::vector<std::string> out;
  for (HtmlNode node : nodes) {
    out.emplace_back(node.attribute("id").value_or("?"));
  }
  return out;
}

HtmlNode byId(const HtmlDocument& document, std::string_view id) {
  std::optional<HtmlNode> found;
  document.root().forEachDescendant([&](HtmlNode node) {
    if (!found && node.attribute("id") == id) {
      found = node;
    }
  });
  EXPECT_TRUE(found.has_value()) << id;
  return *found;
}

struct ClassCase {
  const char* name;
  std::string classAttribute;
  bool matches;

  friend void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }
};

class ClassTokens : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassTokens, MatchOnlyWholeTokensSplitAtAsciiWhiteSpace) {
  const ClassCase& c = GetParam();
  HtmlDocument document =
      HtmlDocument::parse("<div id=x class=\"" + c.classAttribute + "\">text</div>");
  EXPECT_EQ(document.root().findByClass("msg").size(), c.matches ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClassTokens,
    testing::Values(ClassCase{"Alone", "msg", true}, ClassCase{"AmongOthers", "a  msg b", true},
                    ClassCase{"TabsLineFeedsFormFeeds", "a\tmsg\nb\fc\r", true},
                    ClassCase{"Prefix", "msg_wrap", false}, ClassCase{"Suffix", "js-msg", false},
                    ClassCase{"OtherCase", "MSG", false},
                    ClassCase{"NoBreakSpaceIsNoSeparator", "a\u00A0msg", false},
                    ClassCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

TEST(HtmlSelection, FindsDescendantsOnlyInDocumentOrder) {
  HtmlDocument document = HtmlDocument::parse(
      "<div id=root class=c><div id=a class=c><span id=b class='x c'></span></div>"
      "<p id=skip class=d></p><p id=d class=c></p></div><div id=after class=c></div>");
  HtmlNode root = byId(document, "root");
  EXPECT_EQ(ids(root.findByClass("c")), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(ids(document.root().findByClass("c")),
            (std::vector<std::string>{"root", "a", "b", "d", "after"}));
  EXPECT_EQ(root.findFirstByClass("c")->attribute("id"), "a");
  EXPECT_FALSE(byId(document, "b").findFirstByClass("c").has_value());
}

TEST(HtmlSelection, FindsTagsBelowNestedRootsOnce) {
  HtmlDocument document = HtmlDocument::parse(
      "<div id=outer class=t><a id=a1></a><div id=inner class=t><a id=a2></a></div>"
      "<a id=a3></a></div><div id=other class=t><a id=a4></a></div><a id=a5></a>");
  std::vector<HtmlNode> roots = document.root().findByClass("t");
  ASSERT_EQ(ids(roots), (std::vector<std::string>{"outer", "inner", "other"}));
  EXPECT_EQ(ids(HtmlNode::findByTag(roots, "a")),
            (std::vector<std::string>{"a1", "a2", "a3", "a4"}));
}

TEST(HtmlSelection, MatchesTagNamesOfEveryKind) {
  HtmlDocument document = HtmlDocument::parse(
      "<A id=upper></A><svg><a id=svg></a></svg><My-Widget id=custom></My-Widget>"
      "<my-widgets id=longer></my-widgets><abbr id=abbr></abbr>");
  EXPECT_EQ(ids(document.root().findByTag("a")), (std::vector<std::string>{"upper", "svg"}));
  EXPECT_EQ(ids(document.root().findByTag("my-widget")), (std::vector<std::string>{"custom"}));
}

TEST(HtmlAttributes, AreDecodedAndTheFirstOfANameWins) {
  HtmlDocument document = HtmlDocument::parse(
      "<a id=x HREF=\"https://h.example/?a=1&amp;b=2\" href=\"second\" "
      "style=\"background-image:url(&#39;https://cdn.example/p.jpg&#39;)\" data-empty>t</a>");
  HtmlNode link = byId(document, "x");
  EXPECT_EQ(link.attribute("href"), "https://h.example/?a=1&b=2");
  EXPECT_EQ(link.attribute("style"), "background-image:url('https://cdn.example/p.jpg')");
  EXPECT_EQ(link.attribute("data-empty"), "");
  EXPECT_EQ(link.attribute("title"), std::nullopt);
  EXPECT_EQ(link.attribute("HREF"), std::nullopt);
}

TEST(HtmlText, ConcatenatesEveryTextNodeInDocumentOrder) {
  HtmlDocument document = HtmlDocument::parse(
      "<html><head><title>T&amp;1</title><style>p{}</style>"
      "<script>if (a<b && c) {}</script></head>"
      "<body><!-- hidden --><p id=p>one<br>two &lt;3&gt;\n<b>three</b></p>"
      "<svg><![CDATA[cdata]]></svg><template>tpl</template>\xFF</body></html>");
  EXPECT_EQ(document.root().text(),
            "T&1p{}if (a<b && c) {}one"
            "two <3>\nthree"
            "cdatatpl\uFFFD");
  EXPECT_EQ(byId(document, "p").text(), "onetwo <3>\nthree");
}

TEST(HtmlText, AppendsToWhatIsThere) {
  HtmlDocument document = HtmlDocument::parse("<p id=p> a <i>b</i> </p>");
  std::string out = "x";
  byId(document, "p").appendText(out);
  EXPECT_EQ(out, "x a b ");
}

TEST(HtmlDocumentParse, NeverFailsAndOutlivesItsInput) {
  std::string html = "<div class=m><p>unclosed <b>bold<div class=m>x<x-tag>y";
  HtmlDocument document = HtmlDocument::parse(html);
  html.assign(html.size(), '#');
  HtmlDocument moved = std::move(document);
  EXPECT_EQ(moved.root().findByClass("m").size(), 2u);
  EXPECT_EQ(moved.root().findByTag("x-tag").size(), 1u);
  EXPECT_EQ(moved.root().text(), "unclosed boldxy");
}

// Documents share the thread's arena only one at a time: whatever mix of small and large pages is
// alive at once, each keeps its own tree until it goes, and the arena serves again afterwards.
TEST(HtmlDocumentMemory, DocumentsAliveTogetherKeepTheirTrees) {
  auto page = [](const std::string& id, std::size_t filler) {
    return "<div id=" + id + ">" + id + "</div><p>" + std::string(filler, 'x') + "</p>";
  };
  std::vector<HtmlDocument> alive;
  alive.push_back(HtmlDocument::parse(page("first", 10)));
  alive.push_back(HtmlDocument::parse(page("second", 10)));
  alive.push_back(HtmlDocument::parse(page("large", 1 << 20)));
  HtmlDocument replaced = HtmlDocument::parse(page("old", 10));
  replaced = HtmlDocument::parse(page("new", 10));
  EXPECT_EQ(byId(alive[0], "first").text(), "first");
  EXPECT_EQ(byId(alive[1], "second").text(), "second");
  EXPECT_EQ(byId(alive[2], "large").text(), "large");
  EXPECT_EQ(byId(replaced, "new").text(), "new");

  alive.erase(alive.begin());  // the document in the arena goes first
  // A page whose tree covers whatever the arena held before.
  HtmlDocument next = HtmlDocument::parse(page("next", 200'000));
  EXPECT_EQ(byId(next, "next").text(), "next");
  EXPECT_EQ(byId(alive[0], "second").text(), "second");
}

// A tree on the heap is freed node by node: markup that makes the parser move nodes (misnested
// formatting, foster-parented table content, templates, foreign content) leaves nothing behind
// and frees nothing twice (the sanitizer build checks both).
TEST(HtmlDocumentMemory, HeapTreesOfRearrangedMarkupAreFreedWhole) {
  HtmlDocument inArena = HtmlDocument::parse("<p>holds the arena</p>");
  HtmlDocument onHeap = HtmlDocument::parse(
      "<!DOCTYPE html><!-- c --><p id=p>1<b>2<i>3</b>4</i>5</p>"
      "<table id=t>a<tr><td>b</td></tr>c</table><template><td>d</td></template>"
      "<svg><foreignObject><div id=f>e</div></foreignObject></svg>"
      "<a href=x>6<div>7</a>8</div><select><option>9<option>10</select>");
  EXPECT_EQ(byId(onHeap, "p").text(), "12345");
  EXPECT_EQ(byId(onHeap, "f").text(), "e");
  EXPECT_EQ(onHeap.root().findByTag("a").size(), 2u);
}

// Runs `body` on a thread with a stack of `bytes`.
void runOnStack(std::size_t bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Depth costs no stack: a message nested thousands of levels deep is read, and its page (on the
// heap, past the arena's page size) freed, on a thread whose stack would not hold one frame per
// level. gumbo's own free recursed per level. The parse takes time quadratic in the depth, so the
// depth stays modest and the stack small.
TEST(HtmlDocumentDepth, DeeplyNestedPagesNeedNoStackPerLevel) {
  constexpr int kDepth = 8000;
  std::string html = "<!--" + std::string(300 * 1024, '-') + "-->";
  for (int i = 0; i < kDepth; ++i) {
    html += "<div>";
  }
  html +=
      "<div class=tgme_widget_message_wrap><div class=tgme_widget_message_text>"
      "名称：Deep 描述：x <a href=https://pan.quark.cn/s/deep1>here</a></div></div>";
  setLogSink([](std::string_view) {});
  std::optional<Result<std::string>> result;
  runOnStack(256 * 1024, [&] { result = parseChannelPage(html, "deep", "k", false); });
  setLogSink({});
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->ok()) << result->error();
  EXPECT_EQ(**result, "deep$$$https://pan.quark.cn/s/deep1$$Deep");
}

}  // namespace
}  // namespace waygate::search
