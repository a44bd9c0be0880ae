#include "search/share_patterns.hpp"

#include <array>
#include <cassert>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/unicode_space.hpp"

namespace waygate::search {
namespace {

// One alternative of the share-link pattern: any of the hosts, then the path. Rows are tried in
// this order; the first row that matches at a position wins. Each host is also taken with a
// "www." in front, the form in which several of the services hand out their links
// (https://www.alipan.com/s/..., https://www.123pan.com/s/...).
struct ShareLinkRow {
  std::initializer_list<std::string_view> hosts;
  std::string_view path;
};

const std::array<ShareLinkRow, 7> kShareLinkRows = {{
    // Aliyun Drive (two hosts), Quark Drive, UC Drive.
    {{"aliyundrive.com", "alipan.com", "pan.quark.cn", "drive.uc.cn"}, R"(/s/\w+(?:\?public=1)?)"},
    // 115 cloud.
    {{"115.com", "115cdn.com", "anxia.com"}, R"(/s/\w+\?password=\w+#?)"},
    // China Mobile cloud (Caiyun).
    {{"caiyun.139.com"}, R"(/m/i\?\w+)"},
    // China Telecom cloud, with the optional full-width access-code suffix; the next row, on the
    // same host, never decides a match because this one is tried first.
    {{"cloud.189.cn"}, R"(/t/\w{12}(?:（访问码：\w+）)?)"},
    {{"cloud.189.cn"}, R"(/t/\w{12})"},
    // Baidu Netdisk.
    {{"pan.baidu.com"}, R"(/s/[\w-]+(?:[?&]pwd=\w{4})?)"},
    // 123 cloud drive.
    {{"123pan.com", "123pan.cn", "123684.com", "123685.com", "123912.com", "123865.com"},
     R"(/s/[\w-]+(?:\?提取码:[^#\s]*)?)"},
}};

std::string shareLinkSource() {
  std::string source = "https?://(?:";
  for (const ShareLinkRow& row : kShareLinkRows) {
    if (&row != kShareLinkRows.data()) {
      source += '|';
    }
    source += "(?:www\\.)?(?:";
    for (std::string_view host : row.hosts) {
      if (host != *row.hosts.begin()) {
        source += '|';
      }
      source += RE2::QuoteMeta(host);
    }
    source += ')';
    source += row.path;
  }
  source += ')';
  return source;
}

RE2::Options caseInsensitive() {
  RE2::Options options;
  options.set_case_sensitive(false);
  return options;
}

}  // namespace

const SharePatterns& SharePatterns::shared() {
  static const SharePatterns patterns;
  return patterns;
}

SharePatterns::SharePatterns()
    : shareLink_(shareLinkSource(), caseInsensitive()),
      titleHead_("名称[:：](.*?)描述[:：]"),
      lineRest_(".*") {
  assert(shareLink_.ok() && titleHead_.ok() && lineRest_.ok());
}

std::vector<std::string_view> SharePatterns::findShareLinks(std::string_view text) const {
  std::vector<std::string_view> links;
  re2::StringPiece match;
  for (std::size_t at = 0; at < text.size();) {
    if (!shareLink_.Match(text, at, text.size(), RE2::UNANCHORED, &match, 1)) {
      break;
    }
    links.emplace_back(match.data(), match.size());
    at = static_cast<std::size_t>(match.data() + match.size() - text.data());
  }
  return links;
}

std::optional<SharePatterns::TitleHead> SharePatterns::matchTitleHead(std::string_view text) const {
  re2::StringPiece head;
  if (!titleHead_.Match(text, 0, text.size(), RE2::UNANCHORED, &head, 1)) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(head.data() - text.data());
  const std::size_t end = start + head.size();
  // Matched just now, so matching in place again succeeds and gives the groups.
  std::array<re2::StringPiece, 2> groups;
  titleHead_.Match(text, start, end, RE2::ANCHOR_BOTH, groups.data(), groups.size());
  return TitleHead{trimUnicodeSpace(groups[1]), end};
}

MovieDescription SharePatterns::extractMovieDescription(std::string_view text) const {
  std::optional<TitleHead> head = matchTitleHead(text);
  if (!head) {
    return {" ", ""};
  }
  re2::StringPiece rest;
  lineRest_.Match(text, head->end, text.size(), RE2::ANCHOR_START, &rest, 1);
  return {head->title, trimUnicodeSpace(rest)};
}

std::string_view SharePatterns::extractMovieTitle(std::string_view text) const {
  std::optional<TitleHead> head = matchTitleHead(text);
  return head ? head->title : " ";
}

}  // namespace waygate::search
