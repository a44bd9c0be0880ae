#include "http/request_target.hpp"

#include <gtest/gtest.h>

namespace waygate::http {
namespace {

TEST(RequestTarget, SplitsAndDecodesOnce) {
  struct Case {
    std::string target, method, scheme, path, query;
  };
  // Only the path is decoded, and in a single pass: "%25zz" becomes "%zz" and is not decoded
  // again. A "+" stays a plus sign, and the query keeps its escapes.
  const Case cases[] = {
      {"/md5/", "GET", "", "/md5/", ""},
      {"/?keyword=a+b&channelUsername=x", "GET", "", "/", "keyword=a+b&channelUsername=x"},
      {"/api/proxy/a%2Fb", "GET", "", "/api/proxy/a/b", ""},
      {"/api/proxy/%25zz", "GET", "", "/api/proxy/%zz", ""},
      {"/api/proxy/a+b%20c", "GET", "", "/api/proxy/a+b c", ""},
      {"/x?", "GET", "", "/x", ""},
      {"http://example.org/api/proxy/x?q=1", "GET", "http", "/api/proxy/x", "q=1"},
      {"*", "OPTIONS", "", "*", ""},
      {"example.org:443", "CONNECT", "", "", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parseRequestTarget(c.target, c.method);
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.target;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.target;
    EXPECT_EQ(parsed->path, c.path) << c.target;
    EXPECT_EQ(parsed->rawQuery, c.query) << c.target;
  }
}

TEST(RequestTarget, RejectsBadEscapesAndRelativeTargets) {
  for (std::string target : {"/a%zz", "/a%2", "relative/path", "%41"}) {
    EXPECT_FALSE(parseRequestTarget(target, "GET")) << target;
  }
  auto bad = parseRequestTarget("/a%g1", "GET");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), R"(invalid URL escape "%g1")");
}

// The into-variant writes over what the request held: one Request takes each target in turn, the
// later ones shorter or without a scheme or query.
TEST(RequestTarget, ParsedIntoARequestLeavesNothingOfTheLastTarget) {
  struct Case {
    std::string target, method, scheme, path, query;
  };
  const Case cases[] = {
      {"http://example.org/api/proxy/a%2Fb/long?q=1&r=2", "GET", "http", "/api/proxy/a/b/long",
       "q=1&r=2"},
      {"/x?y", "GET", "", "/x", "y"},
      {"/z", "GET", "", "/z", ""},
      {"*", "OPTIONS", "", "*", ""},
      {"example.org:443", "CONNECT", "", "", ""},
      {"/", "GET", "", "/", ""},
  };
  Request request;
  for (const Case& c : cases) {
    request.target = c.target;
    request.method = c.method;
    ASSERT_TRUE(parseRequestTarget(request)) << c.target;
    EXPECT_EQ(request.scheme, c.scheme) << c.target;
    EXPECT_EQ(request.path, c.path) << c.target;
    EXPECT_EQ(request.rawQuery, c.query) << c.target;
  }
}

TEST(RequestTarget, ParsedIntoARequestFailsAsTheValueDoes) {
  Request request;
  for (std::string target : {"/a%g1", "relative/path", "/a%2"}) {
    request.target = target;
    request.method = "GET";
    auto into = parseRequestTarget(request);
    auto value = parseRequestTarget(target, "GET");
    ASSERT_FALSE(into) << target;
    ASSERT_FALSE(value) << target;
    EXPECT_EQ(into.error(), value.error()) << target;
  }
}

}  // namespace
}  // namespace waygate::http
