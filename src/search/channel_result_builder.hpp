// Builds one channel's result string: the channel name, "$$$", then the entries separated by
// "##". An entry is link$$title, or link@picture$$title when pictures were asked for. Nothing is
// escaped: clients split on the separators, and a title holding one is written as it is.
#pragma once

#include <string>
#include <string_view>

namespace waygate::search {

class ChannelResultBuilder {
 public:
  explicit ChannelResultBuilder(std::string_view channel);

  void addEntry(std::string_view link, std::string_view title);
  void addEntryWithPicture(std::string_view link, std::string_view picture, std::string_view title);

  // The finished string: every entry was written followed by "##", and a final "##" is removed
  // once, so a title ending in "#" keeps it.
  std::string finish() &&;

 private:
  std::string text_;
};

}  // namespace waygate::search
