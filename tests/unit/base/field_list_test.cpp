/*
 * Exercises FieldList, an ordered list of name and value texts in which a repeated name stays as
 * separate fields. One helper turns a list into plain string pairs, so that content and order are
 * compared in one step. The cases start with copying and canonical names, go on to lookup, removal
 * and rearranging, and end with one long list that is moved, filtered and rearranged in turn.
 */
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
    // Overwritten at the same length, so a list that had only referred to these strings would now
    // show '#' characters.
    name.assign(name.size(), '#');
    value.assign(value.size(), '#');
    // The source list and both strings end with this scope; the comparison below reads only what
    // the move carried over.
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
  // Two fields have this name, and get gives the value of the first.
  EXPECT_EQ(fields.get("SET-COOKIE"), "a=1");
  // An empty value and an absent name both read as "" through get; contains is what tells them
  // apart.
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
  // B and A are taken from the list itself, while "Static" and "text" are literals, which last as
  // long as the program.
  const std::vector<FieldList::Field> order{
      *std::next(fields.begin()), {"Static", "text"}, *fields.begin()};
  fields.rearrange(order);
  EXPECT_EQ(linesOf(fields), (std::vector<std::pair<std::string, std::string>>{
                                 {"B", "2"}, {"Static", "text"}, {"A", "1"}}));
}

// A long head outgrows the first array and the first chunk: every field stays in order and every
// view valid, through moves, removals and a new order taken from the list's own fields.
TEST(FieldList, KeepsALongHeadWholeThroughGrowthMovesAndRearranging) {
  constexpr int kFields = 100;
  auto nameOf = [](int i) { return "X-Field-" + std::to_string(i); };
  // Lengths run from 40 to 139 and the letters cycle, so neighbouring values differ in both: field
  // 27 holds 67 times 'b'.
  auto valueOf = [](int i) { return std::string(static_cast<std::size_t>(40 + i), 'a' + i % 26); };
  FieldList fields;
  for (int i = 0; i < kFields; ++i) {
    fields.add(nameOf(i), valueOf(i));
  }
  FieldList moved(std::move(fields));
  FieldList target;
  target.add("Gone", "replaced by the move");
  target = std::move(moved);
  ASSERT_EQ(target.size(), std::size_t{kFields});
  int i = 0;
  for (const auto& field : target) {
    EXPECT_EQ(field.name, nameOf(i));
    EXPECT_EQ(field.value, valueOf(i));
    ++i;
  }
  EXPECT_EQ(target.get("x-field-99"), valueOf(99));
  EXPECT_FALSE(target.contains("Gone"));

  // A length of 40 + i is odd exactly when i is odd, so fields 0, 2, ... 98 stay.
  target.removeIf([](const FieldList::Field& field) { return field.value.size() % 2 == 1; });
  ASSERT_EQ(target.size(), std::size_t{kFields / 2});
  EXPECT_EQ(target.begin()->name, nameOf(0));
  EXPECT_EQ(std::prev(target.end())->name, nameOf(98));

  // The new order is the list's own range without its first field: X-Field-0 drops out, 49 remain
  // and X-Field-2 leads.
  target.rearrange({std::next(target.begin()), target.end()});
  ASSERT_EQ(target.size(), std::size_t{kFields / 2 - 1});
  EXPECT_EQ(target.begin()->name, nameOf(2));
  EXPECT_EQ(target.begin()->value, valueOf(2));
  EXPECT_EQ(std::prev(target.end())->value, valueOf(98));
}

}  // namespace
}  // namespace waygate
