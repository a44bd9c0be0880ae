/*
 * Registers a small route table, resolves methods and paths against it, and turns each outcome
 * into a line of text that a table row can be compared with. The handlers are never run. The other
 * tests cover the Location and body of a redirect and the path cleaning, as plain string
 * functions.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

namespace waygate::http {
namespace {

boost::asio::awaitable<void> noop(Context&) {
  co_return;
}

Router serviceRoutes() {
  Router router;
  router.get("/md5/", "health", noop);
  router.get("/", "search", noop);
  router.get("/api/proxy", "entry", noop);
  router.get("/api/proxy/*proxyPath", "forward", noop);
  router.options("/api/proxy/*proxyPath", "preflight", noop);
  return router;
}

struct DispatchCase {
  std::string method;
  std::string path;
  std::string expect;  // "route <pattern> <param>", "redirect <path>" or "404"
};

// Any outcome that is neither a match nor a redirect counts as 404. The wildcard's value keeps its
// leading slash, so "/api/proxy/a/b" gives "/a/b"; an exact route gives an empty value and the
// text ends in a space.
std::string describe(const Router::Dispatch& dispatch) {
  if (auto* match = std::get_if<Router::Match>(&dispatch)) {
    return "route " + match->route->pattern + " " + std::string(match->param);
  }
  if (auto* redirect = std::get_if<Router::Redirect>(&dispatch)) {
    return "redirect " + redirect->path;
  }
  return "404";
}

TEST(Router, DispatchTable) {
  const Router router = serviceRoutes();
  const DispatchCase cases[] = {
      {"GET", "/md5/", "route /md5/ "},
      {"GET", "/md5", "redirect /md5/"},
      {"GET", "/md5//", "redirect /md5/"},
      {"GET", "//md5/", "404"},
      {"GET", "/MD5/", "404"},
      {"GET", "/", "route / "},
      {"GET", "", "404"},
      {"GET", "/api/proxy", "route /api/proxy "},
      {"GET", "/api/proxy/", "route /api/proxy/*proxyPath /"},
      {"GET", "/api/proxy/a/b", "route /api/proxy/*proxyPath /a/b"},
      {"GET", "/api/proxy//x/", "route /api/proxy/*proxyPath //x/"},
      {"GET", "/api/proxyx", "404"},
      {"GET", "/api", "404"},
      {"POST", "/", "404"},
      {"POST", "/md5", "404"},
      // HEAD as GET, with the same redirects.
      {"HEAD", "/md5/", "route /md5/ "},
      {"HEAD", "/md5", "redirect /md5/"},
      {"HEAD", "/api/proxy/a", "route /api/proxy/*proxyPath /a"},
      {"HEAD", "/nope", "404"},
      // OPTIONS where a route was registered for it only, and without redirects.
      {"OPTIONS", "/api/proxy/x", "route /api/proxy/*proxyPath /x"},
      {"OPTIONS", "/api/proxy", "404"},
      {"OPTIONS", "/md5/", "404"},
      {"OPTIONS", "/api/proxy/", "route /api/proxy/*proxyPath /"},
      {"PUT", "/api/proxy/x", "404"},
  };
  for (const DispatchCase& c : cases) {
    EXPECT_EQ(describe(router.resolve(c.method, c.path)), c.expect) << c.method << " " << c.path;
  }
  // Both wildcard routes have the same pattern, so the text from describe() cannot tell them
  // apart; the handler name can.
  const Router::Dispatch dispatch = router.resolve("OPTIONS", "/api/proxy/x");
  const auto* preflight = std::get_if<Router::Match>(&dispatch);
  ASSERT_NE(preflight, nullptr);
  EXPECT_EQ(preflight->route->handlerName, "preflight");
}

TEST(Router, RedirectLocationKeepsQueryAndSanitisesForwardedPrefix) {
  struct Case {
    std::string path, prefix, query, location;
  };
  // The prefix is cleaned before it is joined: "//a//b/" becomes "/a/b", since a Location starting
  // with "//" would be read as a host name. Quotes and angle brackets are dropped, and "/a/../b"
  // is resolved to "/b".
  const Case cases[] = {
      {"/md5/", "", "", "/md5/"},
      {"/md5/", "", "x=1", "/md5/?x=1"},
      {"/md5", "", "a=1&b=2", "/md5?a=1&b=2"},
      {"/md5/", "/api", "", "/api/md5/"},
      {"/md5/", "/api/", "", "/api/md5/"},
      {"/md5/", "//a//b/", "", "/a/b/md5/"},
      {"/md5/", "/a\"><script>", "", "/ascript/md5/"},
      {"/md5/", "/a/../b", "", "/b/md5/"},
      {"/md5/", "/", "", "/md5/"},
      {"/md5/", "x", "", "/x/md5/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redirectLocation(c.path, c.prefix, c.query), c.location) << c.prefix;
  }
  // The ampersand and the quotes are escaped, otherwise a quote in the query would end the href
  // attribute early.
  EXPECT_EQ(redirectBody("/md5/?a=1&b=\"2\""),
            "<a href=\"/md5/?a=1&amp;b=&#34;2&#34;\">Moved Permanently</a>.\n\n");
}

TEST(CleanPath, ResolvesDotsAndSlashes) {
  // Works on the text alone. A rooted path cannot climb above "/", so "/../a" gives "/a", while a
  // relative "../a" keeps its dots. An empty result becomes ".", and a trailing slash is removed
  // except for the root.
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},       {"/", "/"},       {"//a//b/", "/a/b"}, {"a/./b", "a/b"},
      {"/../a", "/a"}, {"../a", "../a"}, {"a/..", "."},       {"/a/b/../../..", "/"},
  };
  for (const auto& [path, cleaned] : cases) {
    EXPECT_EQ(cleanPath(path), cleaned) << path;
  }
}

}  // namespace
}  // namespace waygate::http
