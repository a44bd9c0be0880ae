// The web proxy's entry page: one input for the target address, sent to "/api/proxy/" + the
// address encoded as one URI component.
#pragma once

#include <string_view>

namespace waygate::proxy {

// A complete UTF-8 HTML5 document with inline style and script. Its page icon and background
// picture come from external image services; without them it shows a plain gradient and works
// the same.
extern const std::string_view kEntryPageHtml;

}  // namespace waygate::proxy
