/*
 * Searches the text of the built-in entry page for fragments it must hold and fragments it must
 * not, then decodes the whole page as UTF-8.
 */
#include "proxy/entry_page.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "base/utf8.hpp"

namespace waygate::proxy {
namespace {

// Guards the parts the route's users rely on against accidental edits; what the page does in a
// browser is checked by the browser test.
TEST(EntryPage, HasEveryRequiredElement) {
  // Fragments are matched byte for byte, so even a change of spacing or attribute order inside one
  // of them fails the test and needs the same change here.
  constexpr std::string_view kMarkers[] = {
      "<!DOCTYPE html>",
      "<html lang=\"zh-CN\">",
      "<meta charset=\"UTF-8\">",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
      "<title>Waygate</title>",
      "<link rel=\"icon\" href=\"https://",
      "background-image: url(\"https://",
      "background-size: cover;",
      "background-position: center;",
      "display: flex;",
      "align-items: center;",
      "justify-content: center;",
      "html, body { height: 100%; margin: 0; }",
      "background: rgba(255, 255, 255, 0.8);",
      "<form id=\"urlForm\">",
      "<label class=\"visually-hidden\" for=\"targetUrl\">",
      "<input type=\"text\" id=\"targetUrl\"",
      "placeholder=\"在此输入目标地址\" required",
      "<button type=\"submit\">跳转</button>",
      "focus-visible",
      "event.preventDefault();",
      "input.value.trim()",
      "window.location.href = \"/api/proxy/\" + encodeURIComponent(target);",
  };
  for (std::string_view marker : kMarkers) {
    EXPECT_NE(kEntryPageHtml.find(marker), std::string_view::npos) << marker;
  }
}

TEST(EntryPage, SelfContainedValidUtf8) {
  // Covers scripts, style sheets, fonts and frames only; the icon and the background image do have
  // outside URLs, as the markers above require.
  for (std::string_view external : {"<script src", "@import", "@font-face", "<iframe"}) {
    EXPECT_EQ(kEntryPageHtml.find(external), std::string_view::npos) << external;
  }
  for (std::string_view rest = kEntryPageHtml; !rest.empty();) {
    DecodedRune decoded = decodeRune(rest);
    // ASSERT stops at the first bad sequence, before its size is used to move on. The offset is
    // the total size less what remains: with 100 bytes and 40 left it is 60.
    ASSERT_NE(decoded.rune, kInvalidRune)
        << "invalid UTF-8 at offset " << kEntryPageHtml.size() - rest.size();
    rest.remove_prefix(decoded.size);
  }
}

}  // namespace
}  // namespace waygate::proxy
