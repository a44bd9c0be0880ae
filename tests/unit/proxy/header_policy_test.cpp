/*
 * Checks the helpers that decide what a proxy passes on: completing a target with a scheme,
 * telling hop-by-hop headers apart, copying, overriding and dropping response headers, and
 * recognising playlist content types. The response tests build a header map from literal lists,
 * copy it onto a response, then override or remove headers, and turn the result back into plain
 * vectors, so the order of names and values counts. The field relay is compared with the result of
 * that map path instead of a written-out list. The simpler rules are tables of parameterized
 * cases.
 */
#include "proxy/header_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/quoted_string.hpp"

namespace waygate::proxy {
namespace {

using Headers = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Each value is added by a call of its own, in list order; a name with an empty value list adds
// nothing.
HeaderMap makeHeaders(const Headers& headers) {
  HeaderMap map;
  for (const auto& [name, values] : headers) {
    for (const std::string& value : values) {
      map.add(name, value);
    }
  }
  return map;
}

// Plain vectors compare element by element and print readably on failure. Equality therefore also
// covers the order of the entries, the order of values within an entry and the letter case of its
// name.
Headers entries(const HeaderMap& map) {
  Headers out;
  for (const HeaderMap::Entry& entry : map) {
    out.emplace_back(entry.name,
                     std::vector<std::string>(entry.values.begin(), entry.values.end()));
  }
  return out;
}

struct ProtocolCase {
  const char* name;
  const char* target;
  const char* scheme;
  const char* expected;

  // GoogleTest finds this friend through argument-dependent lookup and shows the name instead of
  // the raw bytes of the struct.
  friend void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }
};

class EnsureProtocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(EnsureProtocol, PrefixesOnlyTargetsWithoutHttpScheme) {
  const ProtocolCase& c = GetParam();
  EXPECT_EQ(ensureProtocol(c.target, c.scheme), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnsureProtocol,
    testing::Values(
        ProtocolCase{"Http", "http://example.org/x", "https", "http://example.org/x"},
        ProtocolCase{"Https", "https://example.org/x?a=1", "", "https://example.org/x?a=1"},
        ProtocolCase{"UpperCaseSchemeNotRecognised", "HTTP://example.org/", "",
                     "://HTTP://example.org/"},
        ProtocolCase{"OtherScheme", "ftp://example.org/f", "", "://ftp://example.org/f"},
        ProtocolCase{"NoSchemeOrdinaryClient", "example.org/x", "", "://example.org/x"},
        ProtocolCase{"NoSchemeAbsoluteFormClient", "example.org/x", "https",
                     "https://example.org/x"},
        ProtocolCase{"SingleSlash", "http:/example.org", "http", "http://http:/example.org"},
        ProtocolCase{"Empty", "", "", "://"}),
    [](const testing::TestParamInfo<ProtocolCase>& param) {
      // GoogleTest accepts only unique suffixes of letters, digits and underscores here, so the
      // case names must keep to that.
      return std::string(param.param.name);
    });

// The name is both the header under test and the printed label. Some names contain hyphens, which
// test names may not, so the table below has no name generator and its tests are numbered.
struct HopCase {
  const char* name;
  bool hopByHop;

  friend void PrintTo(const HopCase& c, std::ostream* os) { *os << c.name; }
};

class HopByHop : public testing::TestWithParam<HopCase> {};

TEST_P(HopByHop, FixedListAndHeadersNamedInConnection) {
  const HopCase& c = GetParam();
  // Two Connection values, the second padded with a space and a tab and in lower case: names must
  // be collected from both values, split at commas, trimmed and compared regardless of case.
  // X-Trace matches only if all of that works, while X-Sess, a mere prefix of X-Session, must not
  // match.
  HeaderMap message = makeHeaders({{"Connection", {"keep-alive, X-Session", " x-trace\t"}}});
  EXPECT_EQ(isHopByHopHeader(c.name, message), c.hopByHop);
}

INSTANTIATE_TEST_SUITE_P(Table, HopByHop,
                         testing::Values(HopCase{"Connection", true}, HopCase{"keep-alive", true},
                                         HopCase{"TRANSFER-ENCODING", true}, HopCase{"TE", true},
                                         HopCase{"Trailer", true}, HopCase{"Upgrade", true},
                                         HopCase{"Proxy-Connection", true},
                                         HopCase{"X-Session", true}, HopCase{"X-Trace", true},
                                         HopCase{"X-Sess", false}, HopCase{"Trailers", false},
                                         HopCase{"Content-Length", false},
                                         HopCase{"Set-Cookie", false}));

// X-Session is hop-by-hop only through the message that names it: without a message, or with a
// Connection header that lists only "close", it is an ordinary header.
TEST(HopByHop, WithoutAMessageOnlyTheFixedList) {
  EXPECT_TRUE(isHopByHopHeader("upgrade"));
  EXPECT_FALSE(isHopByHopHeader("X-Session"));
  EXPECT_FALSE(isHopByHopHeader("X-Session", makeHeaders({{"Connection", {"close"}}})));
}

// A response with headers of its own merges the upstream's in; one without takes the upstream's
// map over. Both must filter alike.
TEST(CopyResponseHeaders, RelaysAllValuesAndDropsHopByHopAndEmptyValues) {
  // What must be left of the upstream map built in the loop: X-Hop goes because Connection names
  // it, X-Empty because its only value is empty, and X-Partly-Empty loses just the empty one of
  // its two values.
  const Headers relayed{{"Content-Type", {"text/html"}},
                        {"Set-Cookie", {"a=1; Path=/", "b=2"}},
                        {"X-Partly-Empty", {"kept"}},
                        {"Content-Length", {"12"}}};
  struct Case {
    Headers own;
    Headers expected;
  };
  // In the second case the upstream's cookies replace own=1 instead of joining it, and the entry
  // moves: Set-Cookie stood right after Server, but now follows Content-Type, at its place in the
  // upstream's order. Server, which the upstream did not send, stays in front.
  const Case cases[] = {
      {{}, relayed},
      {{{"Server", {"waygate"}}, {"Set-Cookie", {"own=1"}}},
       {{"Server", {"waygate"}},
        {"Content-Type", {"text/html"}},
        {"Set-Cookie", {"a=1; Path=/", "b=2"}},
        {"X-Partly-Empty", {"kept"}},
        {"Content-Length", {"12"}}}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because the call below moves from it.
    HeaderMap upstream = makeHeaders({{"Content-Type", {"text/html"}},
                                      {"Set-Cookie", {"a=1; Path=/", "b=2"}},
                                      {"Connection", {"keep-alive, X-Hop"}},
                                      {"Keep-Alive", {"timeout=5"}},
                                      {"Transfer-Encoding", {"chunked"}},
                                      {"X-Hop", {"1"}},
                                      {"X-Empty", {""}},
                                      {"X-Partly-Empty", {"", "kept"}},
                                      {"Content-Length", {"12"}}});
    HeaderMap response = makeHeaders(c.own);
    copyResponseHeaders(std::move(upstream), response);
    EXPECT_EQ(entries(response), c.expected) << "with " << c.own.size() << " headers of its own";
  }
}

TEST(CopyResponseHeaders, CorsAndNoStoreReplaceUpstreamValues) {
  HeaderMap upstream = makeHeaders({{"Cache-Control", {"max-age=60", "public"}},
                                    {"Access-Control-Allow-Origin", {"https://app.example"}},
                                    {"Access-Control-Allow-Methods", {"GET"}},
                                    {"Access-Control-Allow-Headers", {"X-A", "X-B"}},
                                    {"Access-Control-Expose-Headers", {"X-Total"}}});
  HeaderMap response;
  copyResponseHeaders(upstream, response);
  // These setters must run after the copy: upstream values replace those already in the response,
  // so an earlier no-store would give way to max-age=60. Each setter puts one value in place of
  // all former ones and keeps the entry's position. Access-Control-Expose-Headers is not among the
  // names they set, so X-Total stays.
  setNoCacheHeaders(response);
  setCorsHeaders(response);
  EXPECT_EQ(entries(response),
            (Headers{{"Cache-Control", {"no-store"}},
                     {"Access-Control-Allow-Origin", {"*"}},
                     {"Access-Control-Allow-Methods", {"GET, POST, PUT, DELETE"}},
                     {"Access-Control-Allow-Headers", {"*"}},
                     {"Access-Control-Expose-Headers", {"X-Total"}}}));
}

// What describes the upstream's bytes goes; what describes the resource stays.
TEST(CopyResponseHeaders, RewrittenBodyLosesTheHeadersOfTheUpstreamBytes) {
  // Etag and content-md5 are spelled unlike their usual forms, so the removal may not depend on
  // letter case.
  HeaderMap upstream = makeHeaders({{"Content-Type", {"application/vnd.apple.mpegurl"}},
                                    {"Content-Encoding", {"gzip"}},
                                    {"Content-Length", {"321"}},
                                    {"Etag", {"\"v1\""}},
                                    {"content-md5", {"Q2hlY2s="}},
                                    {"Digest", {"sha-256=X48E9q=="}},
                                    {"Accept-Ranges", {"bytes"}},
                                    {"Last-Modified", {"Tue, 01 Oct 2024 10:00:00 GMT"}}});
  HeaderMap response;
  copyResponseHeaders(upstream, response);
  removeUpstreamBodyHeaders(response);
  EXPECT_EQ(entries(response), (Headers{{"Content-Type", {"application/vnd.apple.mpegurl"}},
                                        {"Last-Modified", {"Tue, 01 Oct 2024 10:00:00 GMT"}}}));
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// One field per pair, in the order given, so a repeated name stays as separate fields just as an
// upstream may send them.
FieldList makeFields(const Fields& fields) {
  FieldList list;
  for (const auto& [name, value] : fields) {
    list.add(name, value);
  }
  return list;
}

// A map's entries as the lines it renders: each value under the entry's name.
Fields linesOf(const HeaderMap& map) {
  Fields out;
  for (const HeaderMap::Entry& entry : map) {
    for (std::string_view value : entry.values) {
      out.emplace_back(entry.name, value);
    }
  }
  return out;
}

// Relaying the fields as they came gives the lines the map path gives: the map the client builds
// of them, copied onto an empty response, then no-store and the CORS set.
TEST(RelayAnswerFields, GivesTheLinesOfTheMapPath) {
  // No expected lines are listed, since the map path computes them. With no fields at all, only
  // the no-store and CORS lines remain; with the empty values, X-Empty disappears while X-Partly
  // keeps "kept".
  const struct {
    const char* name;
    Fields upstream;
  } cases[] = {
      {"an ordinary head",
       {{"Server", "nginx"},
        {"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"Content-Type", "text/html"},
        {"Content-Length", "1024"},
        {"Connection", "keep-alive"},
        {"ETag", "\"65a\""}}},
      {"no fields", {}},
      {"a name repeated apart, in other letter case",
       {{"Set-Cookie", "a=1"}, {"X-Mid", "m"}, {"set-cookie", "b=2"}, {"SET-COOKIE", "c=3"}}},
      {"empty values and a name with only empty ones",
       {{"X-Empty", ""}, {"X-Partly", ""}, {"X-Partly", "kept"}, {"X-Other", "o"}}},
      {"hop-by-hop names and the ones Connection lists",
       {{"Keep-Alive", "timeout=5"},
        {"Connection", "X-Hop, close"},
        {"X-Hop", "1"},
        {"Transfer-Encoding", "chunked"},
        {"Upgrade", "h2c"},
        {"Proxy-Connection", "keep-alive"},
        {"Trailer", "X-T"},
        {"TE", "trailers"},
        {"X-Kept", "k"}}},
      {"the upstream's own cache and CORS headers, in place",
       {{"X-First", "1"},
        {"cache-control", "max-age=60"},
        {"Access-Control-Allow-Headers", "X-A"},
        {"X-Middle", "2"},
        {"Cache-Control", "public"},
        {"Access-Control-Allow-Origin", "https://app.example"}}},
      {"an own header the upstream sent empty, or as hop-by-hop, follows the rest",
       {{"Access-Control-Allow-Origin", ""},
        {"Connection", "Cache-Control"},
        {"Cache-Control", "max-age=60"},
        {"X-Last", "l"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldList fields = makeFields(c.upstream);
    HeaderMap response;
    // The map path has to run first, because relayAnswerFields rewrites the same list in place.
    copyResponseHeaders(headerMapOf(fields), response);
    setNoCacheHeaders(response);
    setCorsHeaders(response);
    // Must stop the case on false: the list is then still as it came, and comparing it would say
    // nothing about the relay.
    ASSERT_TRUE(relayAnswerFields(fields));
    Fields relayed;
    for (const auto& field : fields) {
      relayed.emplace_back(field.name, field.value);
    }
    EXPECT_EQ(relayed, linesOf(response));
  }
}

TEST(RelayAnswerFields, LeavesALongHeadToTheMap) {
  Fields many;
  // The inclusive bound makes one field more than the limit, the smallest head that is refused.
  // The numbered names are all different, so none can be merged with another.
  for (std::size_t i = 0; i <= kRelayedFieldLimit; ++i) {
    many.emplace_back("X-Field-" + std::to_string(i), "v");
  }
  FieldList fields = makeFields(many);
  EXPECT_FALSE(relayAnswerFields(fields));
  // A refusal must leave the list untouched, since the caller still needs every field to build the
  // map from.
  EXPECT_EQ(fields.size(), many.size());
  EXPECT_EQ(fields.get("X-Field-0"), "v");
}

struct ContentTypeCase {
  const char* value;
  bool playlist;

  // Quoted so that the empty value remains visible in a failure message.
  friend void PrintTo(const ContentTypeCase& c, std::ostream* os) { *os << quoteString(c.value); }
};

class PlaylistContentType : public testing::TestWithParam<ContentTypeCase> {};

// Only the media type counts: parameters after the semicolon are ignored, with or without a space
// before them. It must match as a whole, so "application/vnd.apple.mpeg", a prefix of a playlist
// type, is refused, as is an empty value.
TEST_P(PlaylistContentType, RecognisesBothHlsTypesInAnyCase) {
  EXPECT_EQ(isPlaylistContentType(GetParam().value), GetParam().playlist);
}

// The values contain slashes and are no valid test names, so these tests are numbered and
// identified by their printed value.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistContentType,
    testing::Values(ContentTypeCase{"application/vnd.apple.mpegurl", true},
                    ContentTypeCase{"application/vnd.apple.mpegURL", true},
                    ContentTypeCase{"APPLICATION/VND.APPLE.MPEGURL", true},
                    ContentTypeCase{"application/x-mpegURL", true},
                    ContentTypeCase{"application/x-mpegurl", true},
                    ContentTypeCase{"Application/X-MpegUrl; charset=UTF-8", true},
                    ContentTypeCase{"application/vnd.apple.mpegurl;charset=utf-8", true},
                    ContentTypeCase{"video/mp2t", false},
                    ContentTypeCase{"application/octet-stream", false},
                    ContentTypeCase{"application/vnd.apple.mpeg", false},
                    ContentTypeCase{"text/plain", false}, ContentTypeCase{"", false}));

}  // namespace
}  // namespace waygate::proxy
