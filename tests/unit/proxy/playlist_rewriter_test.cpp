/*
 * Drives PlaylistRewriter as a stream: feed one piece, call next until it returns an empty view,
 * then call finish once for whatever was held back. The split tests compare that stream with
 * replaceRelativePathsInM3U8, which handles the same text in one go, so the place where the input
 * is cut must never show in the output. The other tests pin literal output for step size,
 * over-long lines, a base that is not absolute, an unfinished last line and routing through a
 * prefix.
 */
#include "proxy/playlist_rewriter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/playlist_rewrite.hpp"

namespace waygate::proxy {
namespace {

using testing::replaceRelativePathsInM3U8;

constexpr const char* kBase = "https://example.org/live/index.m3u8";

// Packs the awkward spots into one text: a byte order mark, a space before an attribute, URIs with
// spaces, a blank line, a parent path with an escaped query, an absolute entry, and a last line
// with no line feed.
const std::string kPlaylist =
    "\xEF\xBB\xBF#EXTM3U\n#EXT-X-KEY:METHOD=AES-128, URI=\"key.bin\"\n#EXT-X-MAP:URI=\"init "
    "1.mp4\"\n"
    "#EXTINF:10,\nseg1.ts\n\n#EXTINF:10,\n../up/seg 2.ts?t=a%2Fb\n#EXTINF:10,\n"
    "https://cdn.example/seg3.ts\n#EXT-X-ENDLIST";

// Puts a carriage return before each line feed, so the input must not hold CRLF already or it
// would get a second one.
std::string withCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

// Feeds the pieces in turn, draining every step before the next piece, and checks that no step
// is larger than `stepBound`.
std::string rewritePieces(PlaylistRewriter& rewriter, const std::vector<std::string_view>& pieces,
                          std::size_t stepBound = SIZE_MAX) {
  std::string out;
  for (std::string_view piece : pieces) {
    rewriter.feed(piece);
    // An empty view means the fed piece is used up, not that the stream has ended. Each step is
    // copied into the result before next is called again.
    for (std::string_view step = rewriter.next(); !step.empty(); step = rewriter.next()) {
      EXPECT_LE(step.size(), stepBound);
      out.append(step);
    }
  }
  // The tail from finish is not held to stepBound, which covers the steps from next only.
  out.append(rewriter.finish());
  return out;
}

// The pieces are views, so the text must outlive them, and a size of zero would loop forever. The
// last piece may be shorter: 10 bytes in threes give 3, 3, 3 and 1.
std::vector<std::string_view> piecesOf(std::string_view text, std::size_t size) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < text.size(); at += size) {
    pieces.push_back(text.substr(at, size));
  }
  return pieces;
}

class SplitPlaylist : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(LineEnds, SplitPlaylist, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Crlf" : "Lf";
                         });

TEST_P(SplitPlaylist, EverySplitGivesTheWholeText) {
  const std::string playlist = GetParam() ? withCrlf(kPlaylist) : kPlaylist;
  const std::string whole = replaceRelativePathsInM3U8(playlist, kBase);
  // Without this, a rewriter that changed nothing could agree with a reference that changed
  // nothing.
  ASSERT_NE(whole, playlist);
  // The input starts with a byte order mark and the output with the tag itself, so the mark has to
  // be dropped.
  EXPECT_TRUE(whole.starts_with("#EXTM3U\r\n") || whole.starts_with("#EXTM3U\n"));
  const std::string_view text = playlist;
  // Both ends are included, so an empty first or second piece is covered too. Other cuts fall
  // inside the byte order mark, between CR and LF, and inside a quoted URI.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    PlaylistRewriter rewriter(kBase);
    EXPECT_EQ(rewritePieces(rewriter, {text.substr(0, cut), text.substr(cut)}), whole)
        << "cut at " << cut;
  }
  for (std::size_t size : {1, 2, 3, 7}) {
    PlaylistRewriter rewriter(kBase);
    EXPECT_EQ(rewritePieces(rewriter, piecesOf(text, size)), whole) << "pieces of " << size;
  }
}

TEST(PlaylistRewriter, OutputComesInBoundedStepsOfWholeLines) {
  std::string playlist;
  for (int i = 0; i < 2000; ++i) {
    playlist += "#EXTINF:1,\ns" + std::to_string(i) + ".ts\n";
  }
  constexpr std::size_t kStep = 256;
  // The highest index has four digits, so this line is the longest once rewritten: 34 bytes. A
  // step may therefore pass the 256 of kStep, but must stay below 290.
  const std::size_t longestLine = std::string("https://example.org/live/s1999.ts\n").size();
  PlaylistRewriter rewriter(kBase, PlaylistRewriter::kLineCap, kStep);
  std::size_t steps = 0;
  rewriter.feed(playlist);
  for (std::string_view step = rewriter.next(); !step.empty(); step = rewriter.next()) {
    EXPECT_LT(step.size(), kStep + longestLine);
    EXPECT_TRUE(step.ends_with('\n'));
    ++steps;
  }
  // The playlist ends with a line feed, so no partial line is left for finish.
  EXPECT_EQ(rewriter.finish(), "");
  EXPECT_GT(steps, playlist.size() / kStep);
}

// A line past the cap is handed on unchanged as it comes, never held whole, and the lines around
// it are rewritten as usual, however the input is split.
TEST(PlaylistRewriter, LinePastTheCapPassesUnchangedInPieces) {
  constexpr std::size_t kCap = 64;
  constexpr std::size_t kStep = 32;
  const std::string longUri(200, 'a');
  const std::string longTag = "#EXT-X-KEY:URI=\"" + std::string(100, 'k') + "\"";
  // Exactly 64 characters before the line feed, which does not count towards the cap: this line is
  // still rewritten, while the longer ones around it are not.
  const std::string capLine(kCap, 'c');
  const std::string playlist =
      "a.ts\n" + longUri + "\n" + longTag + "\r\n" + capLine + "\nb.ts\n" + longUri;
  const std::string expected = "https://example.org/live/a.ts\n" + longUri + "\n" + longTag +
                               "\r\nhttps://example.org/live/" + capLine +
                               "\nhttps://example.org/live/b.ts\n" + longUri;
  const std::string_view text = playlist;
  // Sizes 63, 64 and 65 put piece borders just before, on and just after the cap.
  for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{63}, std::size_t{64},
                           std::size_t{65}, text.size()}) {
    PlaylistRewriter rewriter(kBase, kCap, kStep);
    // A step can be nearly full when one more line joins it, so the bound adds the longest
    // rewritten line: 32 + 25 for the base directory + 64 + 1 for the line feed = 122.
    const std::size_t bound = kStep + std::string("https://example.org/live/").size() + kCap + 1;
    EXPECT_EQ(rewritePieces(rewriter, piecesOf(text, size), bound), expected) << "pieces " << size;
  }
}

TEST(PlaylistRewriter, WithoutAnAbsoluteBaseThePiecesPassAsTheyAre) {
  PlaylistRewriter rewriter("live/index.m3u8");
  const std::string_view piece = "#EXTM3U\nseg1.ts\nseg";
  rewriter.feed(piece);
  const std::string_view out = rewriter.next();
  EXPECT_EQ(out, piece);
  // The same address shows that the step is a view of the caller's own bytes, which must therefore
  // stay alive while it is used. Even the unfinished "seg" goes out at once, so the next step is
  // just "2.ts".
  EXPECT_EQ(out.data(), piece.data());
  EXPECT_EQ(rewriter.next(), "");
  rewriter.feed("2.ts\n");
  EXPECT_EQ(rewriter.next(), "2.ts\n");
  EXPECT_EQ(rewriter.finish(), "");
}

TEST(PlaylistRewriter, LastLineWithoutLineFeedComesAtTheEnd) {
  PlaylistRewriter rewriter(kBase);
  rewriter.feed("#EXTM3U\nse");
  // Only the finished line comes out. "se" waits because an entry can be resolved only when its
  // whole text is known, here after "g1.ts" arrives and finish declares the end.
  EXPECT_EQ(rewriter.next(), "#EXTM3U\n");
  EXPECT_EQ(rewriter.next(), "");
  rewriter.feed("g1.ts");
  EXPECT_EQ(rewriter.next(), "");
  EXPECT_EQ(rewriter.finish(), "https://example.org/live/seg1.ts");
}

TEST(PlaylistRewriter, WithAPrefixHttpEntriesGoThroughItAndOthersStay) {
  PlaylistRewriter rewriter(kBase);
  // (The route reads lower-case schemes only.)
  rewriter.routeEntriesThrough("https://wg.example/api/proxy/m3u8/");
  const std::string playlist =
      "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key1\"\n#EXT-X-MAP:URI=\"init.mp4\"\n"
      "seg1.ts\r\nHTTPS://cdn.example/x.ts\ndata:,x\n\n#EXT-X-ENDLIST";
  // Relative entries are resolved against the base first, then escaped twice, so "/" becomes "%2F"
  // and then "%252F". The upper-case scheme comes out in lower case, the CR stays outside the
  // escaped URL, and the skd and data entries are left alone.
  EXPECT_EQ(rewritePieces(rewriter, {playlist}),
            "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key1\"\n"
            "#EXT-X-MAP:URI=\"https://wg.example/api/proxy/m3u8/"
            "https:%252F%252Fexample.org%252Flive%252Finit.mp4\"\n"
            "https://wg.example/api/proxy/m3u8/https:%252F%252Fexample.org%252Flive%252Fseg1.ts\r\n"
            "https://wg.example/api/proxy/m3u8/https:%252F%252Fcdn.example%252Fx.ts\n"
            "data:,x\n\n#EXT-X-ENDLIST");
}

}  // namespace
}  // namespace waygate::proxy
