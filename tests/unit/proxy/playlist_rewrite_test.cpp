/*
 * Runs playlist text and a base URL through the rewriter and compares the complete output, so
 * lines that must stay as they are get checked along with those that change. One fixture takes
 * content and base from each row and serves the tables on lines, tag attributes, loosely written
 * entries and blanks in attribute lists. The other resolves single references against the fixed
 * base of the RFC 3986 examples.
 */
#include "support/playlist_rewrite.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/quoted_string.hpp"

namespace waygate::proxy {
namespace {

using testing::replaceRelativePathsInM3U8;

constexpr const char* kBase = "https://example.org/live/index.m3u8";

// One playlist and the text it must become. An expected text equal to the content means that the
// rewriter has to leave that playlist alone, which is as much a rule as the rewriting itself.
struct RewriteCase {
  const char* name;
  const char* content;
  const char* base;
  const char* expected;

  // Prints the name alone, which keeps playlists of several lines out of the parameter text of a
  // failure.
  friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
};

// Instantiated once per table below; the first macro argument keeps the test names of the tables
// apart. The leading "::" is needed because plain "testing" in this namespace finds the project's
// own namespace, the one the rewriter is taken from above.
class RewritePlaylist : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewritePlaylist, ResolvesRelativeEntriesAgainstThePlaylistUrl) {
  const RewriteCase& c = GetParam();
  // Entries with characters a URL may not hold are encoded before they are resolved, each part by
  // its own rules. In "sub\seg 1.ts?x=\" the backslash in the path becomes "/", the one in the
  // query "%5C". A percent sign is encoded only when no two hex digits follow: "100%.ts" gives
  // "100%25.ts", while "seg%201 2.ts" gives "seg%201%202.ts" and not "%2520". An entry with its
  // own host is resolved if it is well formed, as "//cdn.example/seg.ts" is, but left alone if it
  // would need encoding.
  EXPECT_EQ(replaceRelativePathsInM3U8(c.content, c.base), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RewritePlaylist,
    ::testing::Values(
        RewriteCase{"MediaPlaylist",
                    "#EXTM3U\n#EXTINF:10,\nseg1.ts\n#EXTINF:10,\nhttps://cdn.example/seg2.ts\n",
                    kBase,
                    "#EXTM3U\n#EXTINF:10,\nhttps://example.org/live/seg1.ts\n#EXTINF:10,\n"
                    "https://cdn.example/seg2.ts\n"},
        RewriteCase{"CrlfKeptAtLineEnds",
                    "#EXTM3U\r\n#EXTINF:10,\r\nseg1.ts\r\n\r\nhttp://cdn.example/seg2.ts\r\n",
                    kBase,
                    "#EXTM3U\r\n#EXTINF:10,\r\nhttps://example.org/live/seg1.ts\r\n\r\n"
                    "http://cdn.example/seg2.ts\r\n"},
        RewriteCase{"LineOfOnlyCarriageReturnIsBlank", "seg1.ts\n\r\n\r", kBase,
                    "https://example.org/live/seg1.ts\n\r\n\r"},
        RewriteCase{"NoFinalLineFeed", "#EXTM3U\nseg1.ts", kBase,
                    "#EXTM3U\nhttps://example.org/live/seg1.ts"},
        RewriteCase{"Empty", "", kBase, ""}, RewriteCase{"OnlyLineFeeds", "\n\n", kBase, "\n\n"},
        RewriteCase{"RootRelative", "/abs/seg1.ts", kBase, "https://example.org/abs/seg1.ts"},
        RewriteCase{"ParentDirectoryWithQuery", "../a/b.ts?x=1", kBase,
                    "https://example.org/a/b.ts?x=1"},
        RewriteCase{"SubPlaylistWithQueryAndFragment", "720p/index.m3u8?token=a%2Fb&t=1#f", kBase,
                    "https://example.org/live/720p/index.m3u8?token=a%2Fb&t=1#f"},
        RewriteCase{"EscapesKeptAsWritten", "a%2Fb/seg%7e1%41.ts\n%2e%2e/x.ts", kBase,
                    "https://example.org/live/a%2Fb/seg%7e1%41.ts\n"
                    "https://example.org/live/%2e%2e/x.ts"},
        RewriteCase{"DotSegmentsInBase", "../seg.ts\nseg.ts", "http://h/a/./b/../c/index.m3u8",
                    "http://h/a/seg.ts\nhttp://h/a/c/seg.ts"},
        RewriteCase{"NetworkPathTakesBaseScheme", "//cdn.example/seg.ts", kBase,
                    "https://cdn.example/seg.ts"},
        RewriteCase{"BaseQueryNotInherited", "seg1.ts\n?part=2",
                    "https://example.org/live/index.m3u8?token=abc",
                    "https://example.org/live/seg1.ts\n"
                    "https://example.org/live/index.m3u8?part=2"},
        RewriteCase{"BaseWithoutPath", "seg1.ts", "https://example.org",
                    "https://example.org/seg1.ts"},
        RewriteCase{"BaseWithPortAndDirectory", "seg1.ts", "http://127.0.0.1:8080/hls/",
                    "http://127.0.0.1:8080/hls/seg1.ts"},
        RewriteCase{"AbsoluteLinesUntouched",
                    "http://a.example/x/../y.ts\nHTTPS://A.example/s.ts\nskd://key-id\n"
                    "data:text/plain,hi",
                    kBase,
                    "http://a.example/x/../y.ts\nHTTPS://A.example/s.ts\nskd://key-id\n"
                    "data:text/plain,hi"},
        RewriteCase{"LenientReferencesEncodedAndResolved", "seg 1.ts\n seg.ts\nseg.ts \n%zz.ts\n\t",
                    kBase,
                    "https://example.org/live/seg%201.ts\nhttps://example.org/live/seg.ts\n"
                    "https://example.org/live/seg.ts\nhttps://example.org/live/%25zz.ts\n\t"},
        RewriteCase{"CommentsAndOtherTagsUntouched",
                    "# seg.ts\n#EXTINF:10,seg.ts\n#EXT-X-UNKNOWN:URI=\"x.ts\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8",
                    kBase,
                    "# seg.ts\n#EXTINF:10,seg.ts\n#EXT-X-UNKNOWN:URI=\"x.ts\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://example.org/live/low.m3u8"},
        RewriteCase{"UnusableBaseLeavesContent", "#EXTM3U\nseg1.ts\n", "example.org/index.m3u8",
                    "#EXTM3U\nseg1.ts\n"},
        RewriteCase{"EmptyBaseLeavesContent", "seg1.ts", "", "seg1.ts"},
        RewriteCase{"ByteOrderMarkDropped", "\xEF\xBB\xBF#EXTM3U\nseg1.ts\n", kBase,
                    "#EXTM3U\nhttps://example.org/live/seg1.ts\n"},
        RewriteCase{"ByteOrderMarkOnlyAtTheStart", "\xEF\xBB\xBFseg1.ts\n\xEF\xBB\xBFx.ts", kBase,
                    "https://example.org/live/seg1.ts\nhttps://example.org/live/%EF%BB%BFx.ts"}),
    [](const ::testing::TestParamInfo<RewriteCase>& param) {
      // Becomes the last part of the test's name, so a new row needs a name not yet used in its
      // table, made of letters and digits.
      return std::string(param.param.name);
    });

// URIs inside tags. The list is read attribute by attribute, not searched for the text "URI=": in
// NAME="URI=" it is part of a quoted value, and the comma in "English, US" does not end one. The
// name must be exactly URI, or SERVER-URI for content steering, in upper case, with a quoted value
// that is not empty. Text straight after a closing quote, as in BYTERANGE="1@0"X, makes the list
// malformed, and a URI behind it is left alone. All bytes outside the replaced value stay as
// written.
INSTANTIATE_TEST_SUITE_P(
    TagUris, RewritePlaylist,
    ::testing::Values(
        RewriteCase{"Key", "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1", kBase,
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"https://example.org/live/key.bin\",IV=0x1"},
        RewriteCase{"MapFirstAttributeWithCrlf",
                    "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\r\n", kBase,
                    "#EXT-X-MAP:URI=\"https://example.org/live/init.mp4\",BYTERANGE=\"720@0\"\r\n"},
        RewriteCase{"MediaWithCommaInQuotedName",
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, US\","
                    "DEFAULT=YES,URI=\"../audio/en.m3u8\"",
                    kBase,
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, US\","
                    "DEFAULT=YES,URI=\"https://example.org/audio/en.m3u8\""},
        RewriteCase{"UriTextInsideAnotherValue", "#EXT-X-MEDIA:NAME=\"URI=\",URI=\"a.m3u8\"", kBase,
                    "#EXT-X-MEDIA:NAME=\"URI=\",URI=\"https://example.org/live/a.m3u8\""},
        RewriteCase{"AttributeNameEndingInUri", "#EXT-X-MEDIA:X-URI=\"x.txt\",URI=\"a.m3u8\"",
                    kBase, "#EXT-X-MEDIA:X-URI=\"x.txt\",URI=\"https://example.org/live/a.m3u8\""},
        RewriteCase{"ContentSteeringServer",
                    "#EXT-X-CONTENT-STEERING:SERVER-URI=\"../steer?v=1\",PATHWAY-ID=\"CDN-A\"",
                    kBase,
                    "#EXT-X-CONTENT-STEERING:SERVER-URI=\"https://example.org/steer?v=1\","
                    "PATHWAY-ID=\"CDN-A\""},
        RewriteCase{"ContentSteeringHasNoUriAttribute",
                    "#EXT-X-CONTENT-STEERING:URI=\"a.json\",SERVER-URI=\"s.json\"", kBase,
                    "#EXT-X-CONTENT-STEERING:URI=\"a.json\","
                    "SERVER-URI=\"https://example.org/live/s.json\""},
        RewriteCase{"IFrameStream", "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"/if.m3u8\"", kBase,
                    "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"https://example.org/if.m3u8\""},
        RewriteCase{"AbsoluteKeyUntouched", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\"", kBase,
                    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\""},
        RewriteCase{"NoUri", "#EXT-X-KEY:METHOD=NONE", kBase, "#EXT-X-KEY:METHOD=NONE"},
        RewriteCase{"EmptyUri", "#EXT-X-MAP:URI=\"\"", kBase, "#EXT-X-MAP:URI=\"\""},
        RewriteCase{"UnquotedUriUntouched", "#EXT-X-MAP:URI=init.mp4", kBase,
                    "#EXT-X-MAP:URI=init.mp4"},
        RewriteCase{"UnterminatedQuote", "#EXT-X-MAP:URI=\"init.mp4", kBase,
                    "#EXT-X-MAP:URI=\"init.mp4"},
        RewriteCase{"MalformedListBeforeUri", "#EXT-X-MAP:BYTERANGE=\"1@0\"X,URI=\"i.mp4\"", kBase,
                    "#EXT-X-MAP:BYTERANGE=\"1@0\"X,URI=\"i.mp4\""},
        RewriteCase{"LowerCaseAttributeNameIsNotUri", "#EXT-X-MAP:uri=\"init.mp4\"", kBase,
                    "#EXT-X-MAP:uri=\"init.mp4\""}),
    [](const ::testing::TestParamInfo<RewriteCase>& param) {
      return std::string(param.param.name);
    });

// Entries that are not strict RFC 3986 references are read as a browser's URL parser reads them
// against a web URL, percent-encoded, then resolved.
INSTANTIATE_TEST_SUITE_P(
    Lenient, RewritePlaylist,
    ::testing::Values(
        RewriteCase{"Space", "seg 1.ts", kBase, "https://example.org/live/seg%201.ts"},
        RewriteCase{"Utf8", "caf\u00e9/\u0432\u0438\u0434\u0435\u043e.ts", kBase,
                    "https://example.org/live/caf%C3%A9/%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE.ts"},
        RewriteCase{"StrayPercent", "100%.ts\nseg%2\nseg%201 2.ts", kBase,
                    "https://example.org/live/100%25.ts\nhttps://example.org/live/seg%252\n"
                    "https://example.org/live/seg%201%202.ts"},
        RewriteCase{"BlanksAroundDropped", "  seg.ts\t\r\n", kBase,
                    "https://example.org/live/seg.ts\r\n"},
        RewriteCase{"TabsAndLoneCarriageReturnsInsideDropped", "se\tg.ts\nse\rg.ts", kBase,
                    "https://example.org/live/seg.ts\nhttps://example.org/live/seg.ts"},
        RewriteCase{"MarksBrowsersEncode", "<a>\"b\"`{c}.ts", kBase,
                    "https://example.org/live/%3Ca%3E%22b%22%60%7Bc%7D.ts"},
        RewriteCase{"MarksRfc3986Forbids", "a|b^c[d].ts", kBase,
                    "https://example.org/live/a%7Cb%5Ec%5Bd%5D.ts"},
        RewriteCase{"BackslashIsASlashInTheWebUrlPath", "sub\\seg 1.ts?x=\\", kBase,
                    "https://example.org/live/sub/seg%201.ts?x=%5C"},
        RewriteCase{"QueryAndFragmentEncodedByTheirOwnRules", "seg.ts?n=a b&q='x'#f g#h", kBase,
                    "https://example.org/live/seg.ts?n=a%20b&q=%27x%27#f%20g%23h"},
        RewriteCase{"QueryOnly", "?a b", kBase, "https://example.org/live/index.m3u8?a%20b"},
        RewriteCase{"DotSegments", "../a b/./seg.ts", kBase, "https://example.org/a%20b/seg.ts"},
        RewriteCase{"ColonInFirstSegmentIsNoScheme", "a b:c.ts\n1:x y.ts", kBase,
                    "https://example.org/live/a%20b:c.ts\nhttps://example.org/live/1:x%20y.ts"},
        RewriteCase{"UriAttribute", "#EXT-X-KEY:METHOD=AES-128,URI=\"key 1.bin\"", kBase,
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"https://example.org/live/key%201.bin\""},
        RewriteCase{"AbsoluteLeftForThePlayer", "https://cdn.example/a b.ts\nskd://k 1", kBase,
                    "https://cdn.example/a b.ts\nskd://k 1"},
        RewriteCase{"OwnHostLeftAlone", "//cdn.example/a b.ts\n\\\\cdn.example\\a.ts", kBase,
                    "//cdn.example/a b.ts\n\\\\cdn.example\\a.ts"},
        RewriteCase{"IndentedCommentLeftAlone", "  #EXTINF:10,\n \t ", kBase,
                    "  #EXTINF:10,\n \t "}),
    [](const ::testing::TestParamInfo<RewriteCase>& param) {
      return std::string(param.param.name);
    });

// Attribute lists as some packagers write them, with blanks around names and after values.
INSTANTIATE_TEST_SUITE_P(
    AttributeBlanks, RewritePlaylist,
    ::testing::Values(
        RewriteCase{"BlankAfterComma", "#EXT-X-KEY:METHOD=AES-128, URI=\"key.bin\"", kBase,
                    "#EXT-X-KEY:METHOD=AES-128, URI=\"https://example.org/live/key.bin\""},
        RewriteCase{"TabAfterComma", "#EXT-X-KEY:METHOD=AES-128,\tURI=\"key.bin\",IV=0x1", kBase,
                    "#EXT-X-KEY:METHOD=AES-128,\tURI=\"https://example.org/live/key.bin\",IV=0x1"},
        RewriteCase{"BlanksAroundEquals", "#EXT-X-MAP: URI = \"init.mp4\" ,BYTERANGE=\"720@0\"",
                    kBase,
                    "#EXT-X-MAP: URI = \"https://example.org/live/init.mp4\" ,BYTERANGE=\"720@0\""},
        RewriteCase{"BlankAfterQuotedValue", "#EXT-X-MEDIA:NAME=\"a, b\" , URI=\"b.m3u8\"", kBase,
                    "#EXT-X-MEDIA:NAME=\"a, b\" , URI=\"https://example.org/live/b.m3u8\""},
        RewriteCase{"StillMalformedAfterBlank", "#EXT-X-MAP:BYTERANGE=\"1@0\" X,URI=\"i.mp4\"",
                    kBase, "#EXT-X-MAP:BYTERANGE=\"1@0\" X,URI=\"i.mp4\""}),
    [](const ::testing::TestParamInfo<RewriteCase>& param) {
      return std::string(param.param.name);
    });

// The reference resolution examples of RFC 3986 (5.4.1 and 5.4.2, strict parser), one playlist
// line each. "" and "#s" are left out: in a playlist they are a blank line and a comment.
struct ResolutionCase {
  // The whole playlist is this one reference, without a line end, so the output is just the
  // resolved URL.
  const char* reference;
  const char* expected;

  friend void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << quoteString(c.reference);
  }
};

// Separate from RewritePlaylist because the base is the same for each row and the reference itself
// serves as the description. Without a name generator the tests are numbered by position, so a row
// put in the middle renumbers those after it.
class RewriteResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(RewriteResolution, MatchesRfc3986Examples) {
  EXPECT_EQ(replaceRelativePathsInM3U8(GetParam().reference, "http://a/b/c/d;p?q"),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Normal, RewriteResolution,
    ::testing::Values(
        ResolutionCase{"g:h", "g:h"}, ResolutionCase{"g", "http://a/b/c/g"},
        ResolutionCase{"./g", "http://a/b/c/g"}, ResolutionCase{"g/", "http://a/b/c/g/"},
        ResolutionCase{"/g", "http://a/g"}, ResolutionCase{"//g", "http://g"},
        ResolutionCase{"?y", "http://a/b/c/d;p?y"}, ResolutionCase{"g?y", "http://a/b/c/g?y"},
        ResolutionCase{"g#s", "http://a/b/c/g#s"}, ResolutionCase{"g?y#s", "http://a/b/c/g?y#s"},
        ResolutionCase{";x", "http://a/b/c/;x"}, ResolutionCase{"g;x", "http://a/b/c/g;x"},
        ResolutionCase{"g;x?y#s", "http://a/b/c/g;x?y#s"}, ResolutionCase{".", "http://a/b/c/"},
        ResolutionCase{"./", "http://a/b/c/"}, ResolutionCase{"..", "http://a/b/"},
        ResolutionCase{"../", "http://a/b/"}, ResolutionCase{"../g", "http://a/b/g"},
        ResolutionCase{"../..", "http://a/"}, ResolutionCase{"../../", "http://a/"},
        ResolutionCase{"../../g", "http://a/g"}));

INSTANTIATE_TEST_SUITE_P(
    Abnormal, RewriteResolution,
    ::testing::Values(
        ResolutionCase{"../../../g", "http://a/g"}, ResolutionCase{"../../../../g", "http://a/g"},
        ResolutionCase{"../../../", "http://a/"}, ResolutionCase{"../../..", "http://a/"},
        ResolutionCase{"/..", "http://a/"}, ResolutionCase{"/../g?x#y", "http://a/g?x#y"},
        ResolutionCase{"/./g", "http://a/g"}, ResolutionCase{"/../g", "http://a/g"},
        ResolutionCase{"/../..g", "http://a/..g"}, ResolutionCase{"g.", "http://a/b/c/g."},
        ResolutionCase{".g", "http://a/b/c/.g"}, ResolutionCase{"g..", "http://a/b/c/g.."},
        ResolutionCase{"..g", "http://a/b/c/..g"}, ResolutionCase{"./../g", "http://a/b/g"},
        ResolutionCase{"./g/.", "http://a/b/c/g/"}, ResolutionCase{"g/./h", "http://a/b/c/g/h"},
        ResolutionCase{"g/../h", "http://a/b/c/h"},
        ResolutionCase{"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        ResolutionCase{"g;x=1/../y", "http://a/b/c/y"},
        ResolutionCase{"g?y/./x", "http://a/b/c/g?y/./x"},
        ResolutionCase{"g?y/../x", "http://a/b/c/g?y/../x"},
        ResolutionCase{"g#s/./x", "http://a/b/c/g#s/./x"},
        ResolutionCase{"g#s/../x", "http://a/b/c/g#s/../x"}, ResolutionCase{"http:g", "http:g"}));

}  // namespace
}  // namespace waygate::proxy
