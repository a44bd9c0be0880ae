// The outbound client's response head assembly, fed the header lines as libcurl reports them:
// the input is split after each line feed.
#include "client/head_parser.hpp"
#include "fuzz_input.hpp"

namespace {

using waygate::fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = waygate::fuzz::asText(data, size);
  waygate::client::HeadParser parser;
  bool complete = false;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    const bool done = parser.line(input.substr(0, length));
    require(done == parser.complete() && (!complete || done), "a complete head stays complete");
    complete = done;
    input.remove_prefix(length);
  }
  if (!complete) {
    return 0;
  }
  waygate::client::ResponseHead head = parser.take();
  require(head.status != 0, "a complete head has a status");
  require(head.status < 100 || head.status >= 200 || head.status == 101, "interim heads skipped");
  for (const auto& entry : head.headers) {
    require(!entry.values.empty(), "a header has a value");
  }
  return 0;
}
