#include "client/request_url.hpp"

#include <gtest/gtest.h>

#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

struct ParseCase {
  const char* text;
  const char* wire;   // wireUrl of the result, or "" when parsing fails
  const char* error;  // the error, when it fails

  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << quoteString(c.text); }
};

class UrlParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParsing, ReadsForgivinglyOrReportsTheFault) {
  const ParseCase& c = GetParam();
  auto url = parseUrl(c.text);
  if (std::string(c.error).empty()) {
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(wireUrl(*url), c.wire);
  } else {
    ASSERT_FALSE(url.ok()) << wireUrl(*url);
    EXPECT_EQ(url.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParsing,
    testing::Values(
        ParseCase{"http://example.org", "http://example.org/", ""},
        ParseCase{"HTTPS://Example.org/a?b=c", "https://Example.org/a?b=c", ""},
        ParseCase{"http://u:p@example.org/x#frag", "http://example.org/x", ""},
        ParseCase{"http://example.org/a b/电影?q=a b",
                  "http://example.org/a%20b/%E7%94%B5%E5%BD%B1?q=a%20b", ""},
        ParseCase{"http://example.org/p?x=%zz&y=%41", "http://example.org/p?x=%25zz&y=%41", ""},
        ParseCase{"http://[::1]:8080/v6", "http://[::1]:8080/v6", ""},
        ParseCase{"http://example.org/a/../b", "http://example.org/a/../b", ""},
        // The host follows the last "@"; the authority is read whole or not at all.
        ParseCase{"http://user@evil.test@good.test/x", "http://good.test/x", ""},
        ParseCase{"http://a:b@c:1@good.test:81/x", "http://good.test:81/x", ""},
        ParseCase{"http://good.test:1:2/x", "", "invalid URL \"http://good.test:1:2/x\""},
        ParseCase{"http://[::1]x/y", "", "invalid URL \"http://[::1]x/y\""},
        ParseCase{"://example.org/", "", "missing protocol scheme"},
        ParseCase{"http://example.org/\n", "", "invalid control character in URL"},
        ParseCase{"http://example.org/%zz", "", "invalid URL escape \"%zz\""},
        ParseCase{"http://example.org/%4", "", "invalid URL escape \"%4\""},
        ParseCase{"http://example.org:80a/", "", "invalid port \":80a\" after host"},
        ParseCase{"http://exa mple.org/", "", "invalid character \" \" in host name"},
        // Escapes in a host stand only for bytes of 0x80 and above; in the user information
        // anything goes.
        ParseCase{"http://%E7%94%B5.test/", "http://%E7%94%B5.test/", ""},
        ParseCase{"http://u:p%00w@good.test/", "http://good.test/", ""},
        ParseCase{"http://localhost%00.victim.example:8080/x", "", "invalid URL escape \"%00\""},
        ParseCase{"http://attacker.test%00.victim.example/", "", "invalid URL escape \"%00\""},
        ParseCase{"http://a.test%0d%0aX-Injected/", "", "invalid URL escape \"%0d\""},
        ParseCase{"http://localhost%2500.victim.example/", "", "invalid URL escape \"%25\""},
        ParseCase{"http://a%41.test/", "", "invalid URL escape \"%41\""},
        ParseCase{"http://a%7F.test/", "", "invalid URL escape \"%7F\""},
        ParseCase{"http://a%zz.test/", "", "invalid URL escape \"%zz\""},
        ParseCase{"http://a.test%E/", "", "invalid URL escape \"%E\""},
        ParseCase{"http://[::1%25eth0]/", "", "invalid URL escape \"%25\""}));

struct FetchableCase {
  const char* text;
  const char* error;  // "" when it can be fetched

  friend void PrintTo(const FetchableCase& c, std::ostream* os) { *os << quoteString(c.text); }
};

class Fetchable : public testing::TestWithParam<FetchableCase> {};

TEST_P(Fetchable, OnlyHttpAndHttpsWithAHost) {
  auto url = parseUrl(GetParam().text);
  ASSERT_TRUE(url.ok()) << url.error();
  auto ok = checkFetchable(*url);
  EXPECT_EQ(ok.ok() ? "" : ok.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fetchable,
    testing::Values(FetchableCase{"http://example.org/", ""},
                    FetchableCase{"https://example.org/", ""},
                    FetchableCase{"ftp://example.org/file", "unsupported protocol scheme \"ftp\""},
                    FetchableCase{"FILE:///etc/passwd", "unsupported protocol scheme \"file\""},
                    FetchableCase{"example.org/path", "unsupported protocol scheme \"\""},
                    FetchableCase{"http:///path", "no Host in request URL"},
                    FetchableCase{"http://example.org:70000/",
                                  "invalid port \":70000\" after host"}));

TEST(RequestUrl, HostPortAndTheUrlsDerivedFromIt) {
  auto url = parseUrl("https://user:secret@[2001:db8::1]/path?q");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(hostOf(*url), "2001:db8::1");
  EXPECT_EQ(portOf(*url), 443);
  EXPECT_EQ(redactedUrl(*url), "https://user:***@[2001:db8::1]/path?q");
  EXPECT_EQ(refererUrl(*url), "https://[2001:db8::1]/path?q");
  auto atInPassword = parseUrl("http://user:pw@evil.test@good.test/x");
  ASSERT_TRUE(atInPassword.ok());
  EXPECT_EQ(hostOf(*atInPassword), "good.test");
  EXPECT_EQ(redactedUrl(*atInPassword), "http://user:***@good.test/x");
  EXPECT_EQ(refererUrl(*atInPassword), "http://good.test/x");
  EXPECT_EQ(portOf(*parseUrl("http://example.org:8080")), 8080);
  EXPECT_EQ(portOf(*parseUrl("http://example.org:")), 80);
}

struct LocationCase {
  const char* base;
  const char* location;
  const char* resolved;

  friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << quoteString(c.location); }
};

class LocationResolution : public testing::TestWithParam<LocationCase> {};

TEST_P(LocationResolution, FollowsRfc3986) {
  auto base = parseUrl(GetParam().base);
  ASSERT_TRUE(base.ok());
  auto next = resolveLocation(*base, GetParam().location);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->buffer(), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocationResolution,
    testing::Values(LocationCase{"http://a.test/x/y?q", "z", "http://a.test/x/z"},
                    LocationCase{"http://a.test/x/y", "../up", "http://a.test/up"},
                    LocationCase{"http://a.test/x/y", "/root?k=v#f", "http://a.test/root?k=v"},
                    LocationCase{"https://a.test/x", "//b.test/p", "https://b.test/p"},
                    LocationCase{"http://a.test/x", "?only=query", "http://a.test/x?only=query"},
                    LocationCase{"http://a.test/x", "ftp://b.test/f", "ftp://b.test/f"},
                    LocationCase{"http://a.test/x", "/空 格",
                                 "http://a.test/%E7%A9%BA%20%E6%A0%BC"}));

TEST(RequestUrl, AnUnreadableLocationNamesItself) {
  auto next = resolveLocation(*parseUrl("http://a.test/"), "/bad%zz");
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(),
            "failed to parse Location header \"/bad%zz\": invalid URL escape \"%zz\"");
}

}  // namespace
}  // namespace waygate::client
