// Reads one fetched channel search page into that channel's result string.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::search {

// Parses `html` (the body of the channel's search page for `keyword`) and collects every distinct
// share link of its messages, newest message first, with the message's title and, when
// `pictures` is set, its picture. Returns the channel result string, or the error text the
// search reports for the channel: the channel does not exist or is private, or the page asks to
// slow down. Logs one line per page, as the search's log expects.
Result<std::string> parseChannelPage(std::string_view html, std::string_view channel,
                                     std::string_view keyword, bool pictures);

}  // namespace waygate::search
