// The two patterns that recognise what a channel message offers: share links of the cloud-drive
// services and a title written as "名称：… 描述：…".
#pragma once

#include <re2/re2.h>

#include <optional>
#include <string_view>
#include <vector>

namespace waygate::search {

// Title and description of a message. Both view either the text they were taken from or a
// static literal, so they live as long as that text.
struct MovieDescription {
  std::string_view title;
  std::string_view description;
};

// Both patterns compiled once; read-only afterwards and safe to use from any thread.
//
// RE2 semantics: leftmost-first alternation, greedy unless lazy, matching by characters on
// UTF-8 text. The link pattern is case-insensitive with simple Unicode folding, so "\w" also takes
// the Kelvin sign and the long s. Bytes that are not valid UTF-8 match no part of either pattern;
// page texts never hold any, since the HTML parser replaces them with U+FFFD.
class SharePatterns {
 public:
  // The process-wide instance, compiled on first use: call it during start-up so that no request
  // pays for the compilation.
  static const SharePatterns& shared();

  SharePatterns(const SharePatterns&) = delete;
  SharePatterns& operator=(const SharePatterns&) = delete;

  // Every non-overlapping match of the share-link pattern, left to right, as views of `text`.
  std::vector<std::string_view> findShareLinks(std::string_view text) const;

  // First match of the title pattern, both groups trimmed of Unicode white space. Without a match
  // the title is a single blank and the description is empty.
  MovieDescription extractMovieDescription(std::string_view text) const;

  // The title alone, as extractMovieDescription gives it, without reading the rest of the line.
  std::string_view extractMovieTitle(std::string_view text) const;

 private:
  SharePatterns();

  RE2 shareLink_;
  // The title pattern, 名称[:：](.*?)描述[:：](.*), in two steps that give the same groups: the
  // head up to the first description marker, then the rest of the line. Its last group always
  // matches, so the head alone decides whether and where the pattern matches, and only the short
  // head needs RE2's submatch engine, which would otherwise run over the whole line (on a channel
  // page, most of a message).
  RE2 titleHead_;
  RE2 lineRest_;

  struct TitleHead {
    std::string_view title;  // trimmed
    std::size_t end;         // where the description starts
  };
  std::optional<TitleHead> matchTitleHead(std::string_view text) const;
};

}  // namespace waygate::search
