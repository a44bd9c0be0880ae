#include "base/header_map.hpp"

#include <gtest/gtest.h>

namespace waygate {
namespace {

TEST(HeaderMap, CanonicalNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"content-type", "Content-Type"},
      {"X-FORWARDED-FOR", "X-Forwarded-For"},
      {"www-authenticate", "Www-Authenticate"},
      {"te", "Te"},
      {"-x", "-X"},
      {"bad name", "bad name"},  // not a token: left alone
  };
  for (const auto& [name, canonical] : cases) {
    EXPECT_EQ(HeaderMap::canonicalName(name), canonical);
  }
}

TEST(HeaderMap, AddAppendsSetReplacesLookupIgnoresCase) {
  HeaderMap headers;
  headers.add("set-cookie", "a=1");
  headers.add("Content-Type", "text/html");
  headers.add("SET-COOKIE", "b=2");
  ASSERT_NE(headers.values("Set-Cookie"), nullptr);
  EXPECT_EQ(*headers.values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(headers.begin()->name, "Set-Cookie");
  headers.set("set-cookie", "c=3");
  EXPECT_EQ(*headers.values("Set-Cookie"), (std::vector<std::string>{"c=3"}));
  EXPECT_EQ(headers.get("content-type"), "text/html");
  headers.remove("CONTENT-TYPE");
  EXPECT_FALSE(headers.contains("Content-Type"));
  EXPECT_EQ(headers.get("Content-Type"), "");
}

}  // namespace
}  // namespace waygate
