/*
 * Appends each entry with a trailing separator, which finish then cuts off once.
 */
#include "search/channel_result_builder.hpp"

#include <utility>

namespace waygate::search {
namespace {

constexpr std::string_view kEntrySeparator = "##";

}  // namespace

ChannelResultBuilder::ChannelResultBuilder(std::string_view channel) {
  text_.reserve(channel.size() + 3);
  text_.append(channel).append("$$$");
}

void ChannelResultBuilder::addEntry(std::string_view link, std::string_view title) {
  text_.append(link).append("$$").append(title).append(kEntrySeparator);
}

void ChannelResultBuilder::addEntryWithPicture(std::string_view link, std::string_view picture,
                                               std::string_view title) {
  text_.append(link).append("@").append(picture).append("$$").append(title).append(kEntrySeparator);
}

std::string ChannelResultBuilder::finish() && {
  // Without entries the text ends in "$$$" and nothing is cut. A last title "A#" leaves "A###",
  // which becomes "A#" again.
  if (text_.ends_with(kEntrySeparator)) {
    text_.resize(text_.size() - kEntrySeparator.size());
  }
  // Moves the text out, so the builder is spent afterwards.
  return std::move(text_);
}

}  // namespace waygate::search
