#include "base/field_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace waygate {
namespace {

std::vector<std::pair<std::string, std::string>> linesOf(const FieldList& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& field : fields) {
    out.emplace_back(field.name, field.value);
  }
  return out;
}

// The list keeps copies: the parser's buffer it was filled from is reused for the body.
TEST(FieldList, KeepsCanonicalNamesAndCopiesOfTheTextsInTheirOrder) {
  FieldList moved;
  {
    std::string name = "content-type";
    std::string value = "text/plain";
    FieldList fields;
    fields.add(name, value);
    fields.add("x-ID", "7");
    fields.add("Bad Name", "kept as given");
    fields.add("SET-COOKIE", "a=1");
    name.assign(name.size(), '#');
    value.assign(value.size(), '#');
    moved = std::move(fields);
  }
  EXPECT_EQ(linesOf(moved),
            (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/plain"},
                                                              {"X-Id", "7"},
                                                              {"Bad Name", "kept as given"},
                                                              {"Set-Cookie", "a=1"}}));
}

TEST(FieldList, LooksNamesUpInAnyLetterCaseAndRemovesEveryFieldOfOne) {
  FieldList fields;
  fields.add("Set-Cookie", "a=1");
  fields.add("X-Other", "o");
  fields.add("set-cookie", "b=2");
  fields.add("X-Empty", "");
  EXPECT_EQ(fields.get("SET-COOKIE"), "a=1");
  EXPECT_TRUE(fields.contains("x-empty"));
  EXPECT_EQ(fields.get("X-Empty"), "");
  EXPECT_FALSE(fields.contains("X-Absent"));
  EXPECT_EQ(fields.get("X-Absent"), "");

  fields.remove("set-cookie");
  EXPECT_EQ(linesOf(fields),
            (std::vector<std::pair<std::string, std::string>>{{"X-Other", "o"}, {"X-Empty", ""}}));
}

TEST(FieldList, TakesANewOrderOfItsOwnTextsAndOthersThatOutliveIt) {
  FieldList fields;
  fields.add("A", "1");
  fields.add("B", "2");
  const std::vector<FieldList::Field> order{
      *std::next(fields.begin()), {"Static", "text"}, *fields.begin()};
  fields.rearrange(order);
  EXPECT_EQ(linesOf(fields), (std::vector<std::pair<std::string, std::string>>{
                                 {"B", "2"}, {"Static", "text"}, {"A", "1"}}));
}

}  // namespace
}  // namespace waygate
