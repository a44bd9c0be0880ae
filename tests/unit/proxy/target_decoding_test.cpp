/*
 * Tests the three steps that turn a proxied path into a URL. decodeProxyTarget decodes once more
 * and puts the query back, leaving any "m3u8/" in front; splitPlaylistPrefix takes that prefix off
 * and reports it as a flag; restoreSchemeSlashes repairs a scheme whose double slash was merged
 * into one. The first two run from tables of named cases, the last from a plain list.
 */
#include "proxy/target_decoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate::proxy {
namespace {

// `proxyPath` is what the router hands over: the path after "/api/proxy", decoded once.
struct DecodeCase {
  const char* name;
  const char* proxyPath;
  // Joined to the decoded path with "?" when it is not empty, and never decoded itself: "q=%zz"
  // passes although the same escape in the path is an error.
  const char* rawQuery;
  bool ok;
  const char* expected;  // the target, or the error text

  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeProxyTarget : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeProxyTarget, DecodesOnceMoreAndReattachesTheQuery) {
  const DecodeCase& c = GetParam();
  Result<std::string> target = decodeProxyTarget(c.proxyPath, c.rawQuery);
  // Stops on a wrong outcome, so the next line compares the expected text with the right side,
  // target or error.
  ASSERT_EQ(target.ok(), c.ok) << (target ? *target : target.error());
  EXPECT_EQ(target ? *target : target.error(), c.expected);
}

// "%2541" must give "%41" and not "A", which proves a single decoding. A bad escape is quoted in
// the error with up to three characters, fewer when the text ends early, as with "%2" or a lone
// "%". A plus stays a plus, since this is not form decoding. An empty target is no error here,
// even with a query.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeProxyTarget,
    testing::Values(
        DecodeCase{"EncodedFormDecodedByRouter", "/https://example.org/a?b=1", "", true,
                   "https://example.org/a?b=1"},
        DecodeCase{"RawFormWithQueryString", "/https://example.org/a", "b=1", true,
                   "https://example.org/a?b=1"},
        DecodeCase{"EncodedTwice", "/https%3A%2F%2Fexample.org%2Fa%3Fb%3D1", "", true,
                   "https://example.org/a?b=1"},
        DecodeCase{"DecodesExactlyOnce", "/https://a.example/%2541", "", true,
                   "https://a.example/%41"},
        DecodeCase{"PercentAfterFirstDecoding", "/%zz", "", false, "invalid URL escape \"%zz\""},
        DecodeCase{"MalformedEscapeInside", "/https://a.example/%g1/x", "", false,
                   "invalid URL escape \"%g1\""},
        DecodeCase{"TruncatedEscapeAtEnd", "/https://a.example/%2", "", false,
                   "invalid URL escape \"%2\""},
        DecodeCase{"LonePercentAtEnd", "/abc%", "", false, "invalid URL escape \"%\""},
        DecodeCase{"PlusKept", "/https://a.example/s?q=a+b", "", true, "https://a.example/s?q=a+b"},
        DecodeCase{"EncodedPlus", "/a%2Bb", "", true, "a+b"},
        DecodeCase{"RawQueryNotDecoded", "/https://a.example/x", "q=%zz&r=a+b", true,
                   "https://a.example/x?q=%zz&r=a+b"},
        DecodeCase{"EmptyTarget", "/", "", true, ""},
        DecodeCase{"EmptyTargetWithQuery", "/", "x=1", true, "?x=1"},
        DecodeCase{"PlaylistPrefixKept", "/m3u8/https://example.org/live.m3u8", "", true,
                   "m3u8/https://example.org/live.m3u8"}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

struct PrefixCase {
  const char* name;
  const char* target;
  bool playlist;
  // What is left after the prefix, or the whole target unchanged when the prefix does not match.
  const char* url;

  friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

class SplitPlaylistPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(SplitPlaylistPrefix, ExactLowerCasePrefixOnly) {
  const PrefixCase& c = GetParam();
  ProxyTarget target = splitPlaylistPrefix(c.target);
  EXPECT_EQ(target.playlist, c.playlist);
  EXPECT_EQ(target.url, c.url);
}

// The slash belongs to the prefix: "m3u8/" is a playlist with an empty URL, while "m3u8" is an
// ordinary target. Case and position count as well.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitPlaylistPrefix,
    testing::Values(PrefixCase{"Playlist", "m3u8/https://example.org/live.m3u8", true,
                               "https://example.org/live.m3u8"},
                    PrefixCase{"UpperCaseIsPassThrough", "M3U8/x", false, "M3U8/x"},
                    PrefixCase{"PrefixOnly", "m3u8/", true, ""},
                    PrefixCase{"NoSlash", "m3u8", false, "m3u8"},
                    PrefixCase{"NotAtStart", "https://example.org/m3u8/x", false,
                               "https://example.org/m3u8/x"},
                    PrefixCase{"Empty", "", false, ""}),
    [](const testing::TestParamInfo<PrefixCase>& param) { return std::string(param.param.name); });

// A slash is added only when the text starts with lower-case "http:/" or "https:/" and exactly one
// slash is followed by something else. So "http:/" alone, three slashes, other schemes and a match
// further in stay as they are, as does a "//" in the query.
TEST(RestoreSchemeSlashes, GivesAMergedSchemeItsSecondSlashBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"http:/example.org/x", "http://example.org/x"},
      {"https:/example.org/x?a=//b", "https://example.org/x?a=//b"},
      {"http://example.org/x", "http://example.org/x"},
      {"https://example.org/x", "https://example.org/x"},
      {"http:///x", "http:///x"},
      {"http:/", "http:/"},
      {"HTTP:/example.org/", "HTTP:/example.org/"},
      {"ftp:/example.org/", "ftp:/example.org/"},
      {"example.org/http:/x", "example.org/http:/x"},
      {"", ""},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(restoreSchemeSlashes(url), expected) << url;
  }
}

}  // namespace
}  // namespace waygate::proxy
