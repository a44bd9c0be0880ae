/*
 * Checks how a request target is split into scheme, decoded path and raw query, and which targets
 * are refused. The method is passed along with the target, because "*" and "example.org:443" are
 * forms tied to OPTIONS and CONNECT.
 */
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

}  // namespace
}  // namespace waygate::http
