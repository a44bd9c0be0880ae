// HLS playlist rewriting: the first line of the input is the URL the playlist came from, the rest
// is the playlist. It is rewritten whole and fed in pieces of random sizes (drawn from a
// generator seeded by the input), which must give the same text.
#include <algorithm>
#include <boost/url/parse.hpp>
#include <functional>
#include <random>
#include <string>

#include "fuzz_input.hpp"
#include "proxy/playlist_rewriter.hpp"
#include "support/playlist_rewrite.hpp"

namespace {

using waygate::fuzz::require;

std::size_t countFeeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every line of `rewritten` is the same line of `content`, or the original with a URI resolved
// into an absolute one, which begins with the base's scheme.
void checkLines(std::string_view content, std::string_view rewritten, std::string_view scheme) {
  while (!content.empty() || !rewritten.empty()) {
    std::string_view before = waygate::fuzz::takeLine(content);
    std::string_view after = waygate::fuzz::takeLine(rewritten);
    if (before == after) {
      continue;
    }
    require(!before.empty(), "an empty line stays empty");
    if (before.front() == '#') {
      require(after.find(std::string(scheme) + ":") != std::string_view::npos,
              "a rewritten tag holds an absolute URI");
    } else {
      require(after.starts_with(std::string(scheme) + ":"), "a rewritten line is absolute");
    }
  }
}

// Feeds `content` to the rewriter in pieces of 1 to `largest` bytes, draining every step before
// the next piece; each step must stay within `stepBound`.
std::string rewriteInPieces(waygate::proxy::PlaylistRewriter& rewriter, std::string_view content,
                            std::size_t largest, std::size_t stepBound) {
  std::minstd_rand random(static_cast<std::uint_fast32_t>(std::hash<std::string_view>()(content)));
  std::uniform_int_distribution<std::size_t> pieceSize(1, largest);
  std::string out;
  while (!content.empty()) {
    const std::string_view piece = content.substr(0, pieceSize(random));
    content.remove_prefix(piece.size());
    rewriter.feed(piece);
    for (std::string_view step = rewriter.next(); !step.empty(); step = rewriter.next()) {
      require(step.size() <= stepBound, "a step stays within the output step and one line");
      out.append(step);
    }
  }
  out.append(rewriter.finish());
  return out;
}

// With a small line cap and output step, so that the fuzzer reaches long lines: pieces give what
// the whole text gives under the same caps.
void checkSmallCaps(std::string_view content, std::string_view base) {
  constexpr std::size_t kCap = 24;
  constexpr std::size_t kStep = 16;
  waygate::proxy::PlaylistRewriter whole{std::string(base), kCap, kStep};
  std::string expected;
  whole.feed(content);
  for (std::string_view step = whole.next(); !step.empty(); step = whole.next()) {
    expected.append(step);
  }
  expected.append(whole.finish());
  waygate::proxy::PlaylistRewriter pieces{std::string(base), kCap, kStep};
  // A rewritten line is at most the base, the line three times over (each byte escaped) and a
  // line feed.
  const std::size_t bound = kStep + base.size() + 3 * kCap + 2;
  require(rewriteInPieces(pieces, content, 2 * kCap, bound) == expected,
          "pieces give what the whole text gives under small caps");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content = waygate::fuzz::asText(data, size);
  const std::string_view base = waygate::fuzz::takeLine(content);

  const std::string rewritten = waygate::testing::replaceRelativePathsInM3U8(content, base);
  waygate::proxy::PlaylistRewriter pieces{std::string(base)};
  require(rewriteInPieces(pieces, content, 64, SIZE_MAX) == rewritten,
          "pieces give what the whole text gives");
  checkSmallCaps(content, base);
  require(countFeeds(rewritten) == countFeeds(content), "lines are neither added nor removed");
  auto parsedBase = boost::urls::parse_uri(base);
  if (!parsedBase) {
    require(rewritten == content, "without an absolute base nothing changes");
    return 0;
  }
  checkLines(content, rewritten, parsedBase->scheme());
  // The URLs a playlist is fetched from have an authority; against such a base every resolved
  // entry is absolute, so a second pass finds nothing left to do.
  if (parsedBase->has_authority()) {
    require(waygate::testing::replaceRelativePathsInM3U8(rewritten, base) == rewritten,
            "rewriting a rewritten playlist changes nothing");
  }
  return 0;
}
