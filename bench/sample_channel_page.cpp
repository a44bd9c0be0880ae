/*
 * Builds a fixed HTML page by filling text templates with fmt and joining the results between a
 * constant head and tail. Each post is expanded from the inside out: the repeated lines go into
 * the text block, then the picture and text blocks go into the message frame. Everything that
 * varies follows from the post number and the line counter, with no clock, random source or shared
 * state, so the bytes are the same on every call. fmt does not scan inserted text again, so a
 * finished block passes through the next level unchanged.
 */
#include "sample_channel_page.hpp"

#include <fmt/format.h>

#include <string_view>

namespace waygate::bench {
namespace {

// Appended as it stands, not through fmt::format: the single braces of the style rules would be
// read as replacement fields. It leaves body, main and section open for the messages, and kTail
// closes them.
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html>
  <head>
    <meta charset="utf-8">
    <title>影视资源分享 – Telegram</title>
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <meta property="og:title" content="影视资源分享">
    <meta property="og:image" content="https://cdn.example/avatar/films.jpg">
    <link href="https://static.example/css/widget-frame.css?66" rel="stylesheet">
    <style>
      .tgme_widget_message_wrap { padding: 10px 0; }
      .tgme_widget_message_photo_wrap { background-size: cover; background-position: center; }
      .emoji { display: inline-block; width: 20px; height: 20px; background-size: 20px 20px; }
    </style>
  </head>
  <body class="widget_frame_base tgme_widget body_widget_post emoji_image nodark">
    <header class="tgme_header search_collapsed">
      <div class="tgme_header_info">
        <a class="tgme_header_link" href="https://preview.example/s/films">
          <i class="tgme_page_photo_image bgcolor0" data-content="影"><img src="https://cdn.example/avatar/films.jpg"></i>
          <div class="tgme_header_title">影视资源分享</div>
          <div class="tgme_header_counter">128K subscribers</div>
        </a>
        <form class="tgme_header_search_form" action="/s/films" method="get">
          <input type="search" name="q" value="沙丘" autocomplete="off" placeholder="Search">
        </form>
      </div>
    </header>
    <main class="tgme_main">
      <section class="tgme_channel_history js-message_history">
)html";

// Also kept out of fmt::format, because of the braces in the script's JSON argument.
constexpr std::string_view kTail = R"html(      </section>
    </main>
    <script src="https://static.example/js/widget-frame.js?62"></script>
    <script>TWidgetPost.init({"channel":"films","q":"沙丘"});</script>
  </body>
</html>
)html";

// One message; {0} post number, {1} picture block, {2} text block, {3} extra lines of text.
constexpr std::string_view kMessage =
    R"html(        <div class="tgme_widget_message_wrap js-widget_message_wrap">
          <div class="tgme_widget_message text_not_supported_wrap js-widget_message" data-post="films/{0}" data-view="eyJjIjotMTAwMTIzNDU2Nzg5MCwicCI6{0}LCJ0IjoxNzA0NDQ4MDAwfQ">
            <div class="tgme_widget_message_user">
              <a href="https://preview.example/films"><i class="tgme_widget_message_user_photo bgcolor2" data-content="影"><img src="https://cdn.example/avatar/films.jpg"></i></a>
            </div>
            <div class="tgme_widget_message_bubble">
              <i class="tgme_widget_message_bubble_tail"><svg class="bubble_icon" width="9px" height="20px" viewBox="0 0 9 20"><g fill="none"><path class="background" fill="#ffffff" d="M8,1 L9,1 L9,20 L8,20 L8,18 C7.807,15.161 7.124,12.233 5.950,9.218 C5.046,6.893 3.504,4.733 1.325,2.738 L1.325,2.738 C0.917,2.365 0.888,1.732 1.262,1.325 C1.451,1.118 1.719,1 2,1 L8,1 Z"></path></g></svg></i>
              <div class="tgme_widget_message_author accent_color"><a class="tgme_widget_message_owner_name" href="https://preview.example/films"><span dir="auto">影视资源分享</span></a></div>
{1}
{2}
              <div class="tgme_widget_message_footer compact js-message_footer">
                <div class="tgme_widget_message_info short js-message_info">
                  <span class="tgme_widget_message_views">{0}.2K</span><span class="copyonly"> views</span><span class="tgme_widget_message_meta"><a class="tgme_widget_message_date" href="https://preview.example/films/{0}"><time datetime="2024-01-05T10:00:00+00:00" class="time">10:00</time></a></span>
                </div>
              </div>
            </div>
          </div>
        </div>
)html";

// {0} is the post number. The picture address sits inside a style attribute, with its & written as
// &amp;, so it differs from the plain URL until the HTML is decoded. There is no line feed at the
// end, since kMessage supplies the one after the block.
constexpr std::string_view kPhoto =
    R"html(              <a class="tgme_widget_message_photo_wrap 5a1b2c3d4e" href="https://preview.example/films/{0}" style="width:800px;background-image:url('https://cdn.example/file/{0}/poster_{0}.jpg?size=m&amp;token=AbCdEf0123456789')">
                <div class="tgme_widget_message_photo" style="padding-top:141.25%"></div>
              </a>)html";

// {0} is the post number, {1} the repeated lines. The share links come in several forms: bare
// text, an href whose visible text lacks the pwd part, an href behind a plain label, and bare text
// followed by an access code. Padding keeps the codes at one width: post 3 gives pwd=ab03,
// DuneA0000003 and k003. The collection link has no field, so it is the same in each message that
// has text.
constexpr std::string_view kText =
    R"html(              <div class="tgme_widget_message_text js-message_text" dir="auto"><i class="emoji" style="background-image:url('//static.example/img/emoji/40/F09F8EAC.png')"><b>🎬</b></i> 名称：沙丘 第{0}部 Dune Part {0} (2024) 4K HDR 杜比视界<br/><br/>描述：保罗·厄崔迪与契妮和弗雷曼人联手，踏上复仇之路。<b>在</b>爱情与宇宙命运之间，他必须做出抉择。<br/>{1}<br/><br/>🔗 夸克：https://pan.quark.cn/s/a1b2c3d4e{0}<br/>🔗 百度：<a href="https://pan.baidu.com/s/1DuNe-Part{0}?pwd=ab{0:02}" target="_blank" rel="noopener">https://pan.baidu.com/s/1DuNe-Part{0}</a><br/>🔗 阿里：<a href="https://alipan.com/s/dune{0}Xyz" target="_blank" rel="noopener">点击获取</a><br/>🔗 天翼：https://cloud.189.cn/t/DuneA{0:07}（访问码：k{0:03}）<br/>📦 合集：https://pan.quark.cn/s/collection2024<br/><br/>🏷 标签：<a href="?q=%23科幻">#科幻</a> <a href="?q=%23冒险">#冒险</a> <a href="?q=%234K">#4K</a><br/>📢 频道：<a href="https://preview.example/films">@films</a> 🤖 投稿：<a href="https://preview.example/films_bot">@films_bot</a></div>)html";

// {0} is the digit after the decimal point of the rating, so it must stay within 0 to 9 to read as
// one decimal.
constexpr std::string_view kLine =
    "主演：提莫西·查拉梅 / 赞达亚 / 丽贝卡·弗格森 / 哈维尔·巴登 / 奥斯汀·巴特勒 ⭐ 评分 8.{0} <br/>";

}  // namespace

std::string sampleChannelPage() {
  std::string page(kHead);
  for (int post = 1; post <= 20; ++post) {
    std::string lines;
    for (int line = 0; line < 36; ++line) {
      // The 36 lines run through ratings 8.0 to 8.9 and start over, ending at 8.5. At about 128
      // bytes each in UTF-8, they make up more than half of the page over the 18 posts with text.
      lines += fmt::format(fmt::runtime(kLine), line % 10);
    }
    // Every fifth message has no picture, every seventh no text (a bare photo post).
    std::string photo = post % 5 == 0 ? "" : fmt::format(fmt::runtime(kPhoto), post);
    // Posts 7 and 14 get no text; 5, 10, 15 and 20 get no picture. No post lacks both, as that
    // would first happen at 35. An empty block leaves a blank line in the frame.
    std::string text = post % 7 == 0 ? "" : fmt::format(fmt::runtime(kText), post, lines);
    page += fmt::format(fmt::runtime(kMessage), post, photo, text);
  }
  page += kTail;
  return page;
}

}  // namespace waygate::bench
