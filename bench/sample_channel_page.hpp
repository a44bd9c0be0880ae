// A channel search page of about 150 KB shaped like a real one, shared by the search benchmarks:
// 20 messages with pictures, Chinese text, line breaks, emoji, share links in text and in hrefs.
#pragma once

#include <string>

namespace waygate::bench {

// The page for the keyword "沙丘"; the same bytes on every call.
std::string sampleChannelPage();

}  // namespace waygate::bench
