// Where a channel's search page is fetched from, and how the request introduces itself.
#pragma once

#include <string>
#include <string_view>

namespace waygate::search {

// The only header the page request sets of its own.
inline constexpr std::string_view kPreviewUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

// previewBaseUrl ("scheme://host[:port]") + "/s/" + channel + "?q=" + keyword. The channel is
// percent-encoded as exactly one path segment ("/", "?", "#", "%" and the dot segments "." and
// ".." included), so no name reaches anything but a segment below "/s/". The keyword is escaped
// as a query component: blank as "+", every byte outside letters, digits and "-_.~" as %XX.
std::string channelPageUrl(std::string_view previewBaseUrl, std::string_view channel,
                           std::string_view keyword);

}  // namespace waygate::search
