// A fetched channel page, parsed into the channel's result string. The input is the channel name,
// the keyword and the picture switch ("true") on one line each, then the page.
#include "base/logger.hpp"
#include "fuzz_input.hpp"
#include "search/channel_page_parser.hpp"
#include "search/share_patterns.hpp"

namespace {

using waygate::fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  waygate::setLogSink([](std::string_view) {});
  waygate::search::SharePatterns::shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = waygate::fuzz::asText(data, size);
  const std::string_view channel = waygate::fuzz::takeLine(input);
  const std::string_view keyword = waygate::fuzz::takeLine(input);
  const bool pictures = waygate::fuzz::takeLine(input) == "true";

  auto result = waygate::search::parseChannelPage(input, channel, keyword, pictures);
  if (result) {
    const std::string head = std::string(channel) + "$$$";
    require(result->starts_with(head), "a result string starts with its channel");
  } else {
    require(result.error().find(channel) != std::string::npos, "a refusal names the channel");
  }
  return 0;
}
