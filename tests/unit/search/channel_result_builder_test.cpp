/*
 * Feeds lists of entries to a ChannelResultBuilder and compares the finished text. The text is the
 * channel and "$$$", then the entries joined by "##", each a link, an optional "@" with a picture,
 * "$$" and a title. Entries go in first, in order, and finish() comes last.
 */
#include "search/channel_result_builder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace waygate::search {
namespace {

struct Entry {
  std::string link;
  std::optional<std::string> picture;  // set: written with a picture
  std::string title;
};

struct ResultCase {
  const char* name;
  std::string channel;
  std::vector<Entry> entries;
  std::string expected;

  friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
};

class ChannelResults : public testing::TestWithParam<ResultCase> {};

TEST_P(ChannelResults, JoinsEntriesWithoutEscaping) {
  const ResultCase& c = GetParam();
  ChannelResultBuilder builder(c.channel);
  for (const Entry& entry : c.entries) {
    // Tests whether a picture is set, not whether it is blank: " " still goes through
    // addEntryWithPicture and yields "LINK2@ $$ ".
    if (entry.picture) {
      builder.addEntryWithPicture(entry.link, *entry.picture, entry.title);
    } else {
      builder.addEntry(entry.link, entry.title);
    }
  }
  // finish() is called on an rvalue, so the builder counts as used up afterwards.
  EXPECT_EQ(std::move(builder).finish(), c.expected);
}

// "##" stands between entries and not after the last, yet a last title "T##" must keep its own
// hashes, so stripping hashes from the end of the text would break these cases. With no entries
// the "$$$" is still written.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelResults,
    testing::Values(
        ResultCase{"NoEntries", "films", {}, "films$$$"},
        ResultCase{"TwoEntries",
                   "films",
                   {{"LINK1", std::nullopt, "Title one"}, {"LINK2", std::nullopt, " "}},
                   "films$$$LINK1$$Title one##LINK2$$ "},
        ResultCase{"WithPictures",
                   "films",
                   {{"LINK1", "PIC1", "Title one"}, {"LINK2", " ", " "}},
                   "films$$$LINK1@PIC1$$Title one##LINK2@ $$ "},
        ResultCase{"LastTitleEndsInHash", "films", {{"L", std::nullopt, "T#"}}, "films$$$L$$T#"},
        ResultCase{
            "LastTitleEndsInTwoHashes", "films", {{"L", std::nullopt, "T##"}}, "films$$$L$$T##"},
        ResultCase{"EmptyLastTitle", "films", {{"L", std::nullopt, ""}}, "films$$$L$$"},
        ResultCase{"SeparatorsInTitleKept",
                   "a##b",
                   {{"L", "P@Q", "x$$y##z@w"}},
                   "a##b$$$L@P@Q$$x$$y##z@w"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::search
