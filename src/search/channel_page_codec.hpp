// A channel page as bytes, for a cache shared between processes. The format is our own, small
// and versioned: "WGP", a version byte (1), then unsigned LEB128 numbers and length-prefixed
// texts: the message count, the entry count, and per entry its link, picture and title.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "search/channel_page.hpp"

namespace waygate::search {

std::string encodeChannelPage(const ChannelPage& page);

// The page, or nothing when `bytes` are not exactly one page of this version: whatever comes
// back from outside the process is checked, never trusted.
std::optional<ChannelPage> decodeChannelPage(std::string_view bytes);

}  // namespace waygate::search
