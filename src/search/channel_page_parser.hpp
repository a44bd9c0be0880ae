// Reads one fetched channel search page, and builds the channel's result string from it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "search/channel_page.hpp"

namespace waygate::search {

// Parses `html` (the body of the channel's search page) and collects every distinct share link of
// its messages, newest message first, with the message's title and picture. Fails with the error
// text the search reports for the channel when the page says the channel does not exist or is
// private, or asks to slow down.
Result<ChannelPage> readChannelPage(std::string_view html, std::string_view channel);

// The channel result string of `page` for `channel`: its entries, with their pictures when
// `pictures` is set. Logs one line per page, as the search's log expects.
std::string channelResult(const ChannelPage& page, std::string_view channel,
                          std::string_view keyword, bool pictures);

// Both steps on one page.
Result<std::string> parseChannelPage(std::string_view html, std::string_view channel,
                                     std::string_view keyword, bool pictures);

}  // namespace waygate::search
