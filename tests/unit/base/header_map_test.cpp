#include "base/header_map.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
  EXPECT_EQ(*headers.values("set-cookie"), (HeaderMap::Values{"a=1", "b=2"}));
  // The name was first added in lower case, yet it is stored in canonical form and keeps its first
  // place.
  EXPECT_EQ(headers.begin()->name, "Set-Cookie");
  headers.set("set-cookie", "c=3");
  EXPECT_EQ(*headers.values("Set-Cookie"), (HeaderMap::Values{"c=3"}));
  EXPECT_EQ(headers.get("content-type"), "text/html");
  headers.remove("CONTENT-TYPE");
  EXPECT_FALSE(headers.contains("Content-Type"));
  EXPECT_EQ(headers.get("Content-Type"), "");
}

// Maps small enough to be searched in order and large enough to be indexed behave alike: the same
// names, values in order, first-seen order of names, lookups in any letter case, and lookups that
// still work after removals, replacements and copies.
TEST(HeaderMap, LargeMapsKeepEveryRuleOfSmallOnes) {
  for (std::size_t names : {3, 15, 16, 17, 33, 1000}) {
    SCOPED_TRACE(names);
    HeaderMap headers;
    for (std::size_t i = 0; i < names; ++i) {
      headers.add("x-field-" + std::to_string(i), "first");
    }
    for (std::size_t i = 0; i < names; i += 3) {
      headers.add("X-FIELD-" + std::to_string(i), "second");
    }
    ASSERT_EQ(headers.size(), names);
    std::size_t position = 0;
    for (const auto& entry : headers) {
      EXPECT_EQ(entry.name, "X-Field-" + std::to_string(position));
      const HeaderMap::Values expected =
          position % 3 == 0 ? HeaderMap::Values{"first", "second"} : HeaderMap::Values{"first"};
      EXPECT_EQ(entry.values, expected);
      ++position;
    }
    EXPECT_FALSE(headers.contains("X-Field-" + std::to_string(names)));
    EXPECT_FALSE(headers.contains("X-Field"));

    HeaderMap copy = headers;
    headers.remove("x-field-0");
    headers.remove("X-Field-" + std::to_string(names / 2));
    headers.remove("absent");
    headers.set("x-field-" + std::to_string(names - 1), "replaced");
    headers.set("X-New", "new");
    for (std::size_t i = 0; i < names; ++i) {
      const std::string name = "x-FIELD-" + std::to_string(i);
      const bool removed = i == 0 || i == names / 2;
      EXPECT_EQ(headers.contains(name), !removed) << name;
      EXPECT_TRUE(copy.contains(name)) << name;
    }
    EXPECT_EQ(*headers.values("X-Field-" + std::to_string(names - 1)),
              HeaderMap::Values{"replaced"});
    EXPECT_EQ(headers.get("x-new"), "new");
    EXPECT_EQ(std::prev(headers.end())->name, "X-New");
    EXPECT_EQ(copy.size(), names);
    EXPECT_EQ(copy.get("X-Field-0"), "first");
    EXPECT_FALSE(copy.contains("X-New"));

    // A filter keeps the even names, drops each "second" value and every value of X-Field-2, so
    // that entry goes as well; what is left keeps its order and is found, whatever moved.
    copy.retain([](HeaderMap::Entry& entry) {
      if (entry.name == "X-Field-2") {
        entry.values.clear();
      } else if (entry.values.size() == 2) {
        entry.values.pop_back();
      }
      return (entry.name.back() - '0') % 2 == 0;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < names; ++i) {
      const std::string name = "X-Field-" + std::to_string(i);
      const bool expected = i % 2 == 0 && i != 2;
      ASSERT_EQ(copy.contains(name), expected) << name;
      if (expected) {
        EXPECT_EQ(*copy.values(name), HeaderMap::Values{"first"}) << name;
        ASSERT_LT(kept, copy.size());
        EXPECT_EQ(std::next(copy.begin(), static_cast<std::ptrdiff_t>(kept))->name, name);
        ++kept;
      }
    }
    EXPECT_EQ(copy.size(), kept);
  }
}

// A name or value read from a map stays readable for as long as the map lives, through growth and
// moves; a copy's texts are its own and outlive the original.
TEST(HeaderMap, TextsLiveAsLongAsTheirMap) {
  auto original = std::make_unique<HeaderMap>();
  original->add("x-short", "v");
  const std::string_view name = original->begin()->name;
  const std::string_view value = original->get("X-Short");
  for (int i = 0; i < 200; ++i) {
    original->add("X-Field-" + std::to_string(i),
                  std::string(100, static_cast<char>('a' + i % 26)));
  }
  EXPECT_EQ(name, "X-Short");
  EXPECT_EQ(value, "v");

  HeaderMap copy = *original;
  HeaderMap moved = std::move(*original);
  original.reset();
  EXPECT_EQ(name, "X-Short");  // the texts moved with the map
  EXPECT_EQ(moved.get("x-short"), "v");
  for (const HeaderMap* map : {&copy, &moved}) {
    EXPECT_EQ(map->size(), 201U);
    EXPECT_EQ(map->get("x-field-199"), std::string(100, 'r'));
  }
  const std::string_view copied = copy.get("X-Field-0");
  moved = copy;
  copy = HeaderMap();
  EXPECT_EQ(moved.get("X-Field-0"), std::string(100, 'a'));
  EXPECT_NE(copied.data(), moved.get("X-Field-0").data());
}

}  // namespace
}  // namespace waygate
