#include "client/redirect_policy.hpp"

#include <gtest/gtest.h>

#include "client/request_url.hpp"

namespace waygate::client {
namespace {

using Outcome = RedirectPolicy::Outcome;

RedirectPolicy policyFor(const char* method, const char* url, BodyKind body,
                         HeaderMap headers = {}) {
  return RedirectPolicy(method, *parseUrl(url), std::move(headers), body);
}

struct MethodCase {
  const char* name;
  const char* method;
  BodyKind body;
  int status;
  const char* location;
  Outcome outcome;
  const char* nextMethod;  // after a follow
  bool nextBody;

  friend void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectMethods : public testing::TestWithParam<MethodCase> {};

TEST_P(RedirectMethods, DecideMethodAndBody) {
  const MethodCase& c = GetParam();
  RedirectPolicy policy = policyFor(c.method, "http://a.test/start", c.body);
  auto outcome = policy.next(c.status, c.location);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(*outcome, c.outcome);
  if (c.outcome == Outcome::follow) {
    EXPECT_EQ(policy.hop().method, c.nextMethod);
    EXPECT_EQ(policy.hop().withBody, c.nextBody);
    EXPECT_EQ(policy.hop().url.buffer(), "http://a.test/next");
    EXPECT_EQ(policy.requests(), 2);
  } else {
    EXPECT_EQ(policy.hop().url.buffer(), "http://a.test/start");
    EXPECT_EQ(policy.requests(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedirectMethods,
    testing::Values(MethodCase{"PostAfter301IsGet", "POST", BodyKind::replayable, 301, "/next",
                               Outcome::follow, "GET", false},
                    MethodCase{"PutAfter302IsGet", "PUT", BodyKind::stream, 302, "/next",
                               Outcome::follow, "GET", false},
                    MethodCase{"DeleteAfter303IsGet", "DELETE", BodyKind::none, 303, "/next",
                               Outcome::follow, "GET", false},
                    MethodCase{"HeadStaysHead", "HEAD", BodyKind::none, 303, "/next",
                               Outcome::follow, "HEAD", false},
                    MethodCase{"ReplayableBodyAfter307", "POST", BodyKind::replayable, 307, "/next",
                               Outcome::follow, "POST", true},
                    MethodCase{"ReplayableBodyAfter308", "PUT", BodyKind::replayable, 308, "/next",
                               Outcome::follow, "PUT", true},
                    MethodCase{"StreamedBodyStopsAt307", "POST", BodyKind::stream, 307, "/next",
                               Outcome::answer, "", false},
                    MethodCase{"StreamedBodyStopsAt308", "POST", BodyKind::stream, 308, "/next",
                               Outcome::answer, "", false},
                    MethodCase{"NoBodyFollows307", "GET", BodyKind::none, 307, "/next",
                               Outcome::follow, "GET", false},
                    MethodCase{"NoLocationIsTheAnswer", "GET", BodyKind::none, 302, "",
                               Outcome::answer, "", false},
                    MethodCase{"MultipleChoicesIsTheAnswer", "GET", BodyKind::none, 300, "/next",
                               Outcome::answer, "", false},
                    MethodCase{"NotModifiedIsTheAnswer", "GET", BodyKind::none, 304, "/next",
                               Outcome::answer, "", false},
                    MethodCase{"OkIsTheAnswer", "GET", BodyKind::none, 200, "/next",
                               Outcome::answer, "", false}),
    [](const testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

HeaderMap credentials() {
  HeaderMap headers;
  headers.add("Authorization", "Bearer t");
  headers.add("Www-Authenticate", "Basic");
  headers.add("Cookie", "a=1");
  headers.add("Cookie2", "b=2");
  headers.add("X-Keep", "yes");
  return headers;
}

TEST(RedirectPolicy, CredentialsStayWithinTheFirstHostAndItsSubdomains) {
  RedirectPolicy policy = policyFor("GET", "http://a.test/", BodyKind::none, credentials());
  for (const char* location : {"http://a.test:8080/port", "https://sub.a.test/sub", "/back"}) {
    ASSERT_EQ(*policy.next(302, location), Outcome::follow);
    EXPECT_EQ(policy.hop().headers.get("Authorization"), "Bearer t") << location;
    EXPECT_EQ(policy.hop().headers.get("Cookie"), "a=1") << location;
  }
}

TEST(RedirectPolicy, CredentialsDroppedFromTheFirstForeignHopOnwards) {
  RedirectPolicy policy = policyFor("GET", "http://a.test/", BodyKind::none, credentials());
  ASSERT_EQ(*policy.next(302, "http://evil-a.test/"), Outcome::follow);
  for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
    EXPECT_FALSE(policy.hop().headers.contains(name)) << name;
  }
  EXPECT_EQ(policy.hop().headers.get("X-Keep"), "yes");
  ASSERT_EQ(*policy.next(302, "http://a.test/home"), Outcome::follow);
  EXPECT_FALSE(policy.hop().headers.contains("Authorization"));  // not restored on return
}

TEST(RedirectPolicy, RefererNamesThePreviousUrlWithoutCredentials) {
  RedirectPolicy policy = policyFor("GET", "http://user:pw@a.test/one?x=1", BodyKind::none);
  ASSERT_EQ(*policy.next(302, "/two"), Outcome::follow);
  EXPECT_EQ(policy.hop().headers.get("Referer"), "http://a.test/one?x=1");
  ASSERT_EQ(*policy.next(302, "https://b.test/three"), Outcome::follow);
  EXPECT_EQ(policy.hop().headers.get("Referer"), "http://a.test/two");
  ASSERT_EQ(*policy.next(302, "http://c.test/four"), Outcome::follow);  // https -> http
  EXPECT_FALSE(policy.hop().headers.contains("Referer"));
}

TEST(RedirectPolicy, AGivenRefererIsKept) {
  HeaderMap headers;
  headers.add("Referer", "https://origin.example/page");
  RedirectPolicy policy = policyFor("GET", "https://a.test/", BodyKind::none, headers);
  ASSERT_EQ(*policy.next(301, "/next"), Outcome::follow);
  EXPECT_EQ(policy.hop().headers.get("Referer"), "https://origin.example/page");
  ASSERT_EQ(*policy.next(301, "http://b.test/"), Outcome::follow);
  EXPECT_EQ(policy.hop().headers.get("Referer"), "https://origin.example/page");
}

TEST(RedirectPolicy, TheTenthRedirectAnswerFails) {
  RedirectPolicy policy = policyFor("post", "http://a.test/0", BodyKind::none);
  for (int hop = 1; hop < RedirectPolicy::kMaxRequests; ++hop) {
    ASSERT_EQ(*policy.next(302, "/" + std::to_string(hop)), Outcome::follow);
  }
  EXPECT_EQ(policy.requests(), 10);
  auto outcome = policy.next(302, "/10");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Post \"/10\": stopped after 10 redirects");
}

TEST(RedirectPolicy, FailuresNameTheFirstMethodAndTheCurrentUrl) {
  RedirectPolicy policy = policyFor("POST", "http://u:secret@a.test/", BodyKind::replayable);
  ASSERT_EQ(*policy.next(303, "http://u:secret@b.test/x"), Outcome::follow);
  EXPECT_EQ(policy.failure("EOF"), "Post \"http://u:***@b.test/x\": EOF");
  auto bad = policy.next(302, "/%zz");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "Post \"http://u:***@b.test/x\": failed to parse Location header \"/%zz\": invalid "
            "URL escape \"%zz\"");
}

struct DomainCase {
  const char* host;
  const char* domain;
  bool matches;

  friend void PrintTo(const DomainCase& c, std::ostream* os) {
    *os << c.host << " in " << c.domain;
  }
};

class Domains : public testing::TestWithParam<DomainCase> {};

TEST_P(Domains, MatchOnlyWholeLabels) {
  EXPECT_EQ(isDomainOrSubdomain(GetParam().host, GetParam().domain), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Table, Domains,
                         testing::Values(DomainCase{"a.test", "a.test", true},
                                         DomainCase{"A.Test", "a.test", true},
                                         DomainCase{"x.y.a.test", "a.test", true},
                                         DomainCase{"evila.test", "a.test", false},
                                         DomainCase{"a.test", "x.a.test", false},
                                         DomainCase{"::1", "1", false}));

}  // namespace
}  // namespace waygate::client
