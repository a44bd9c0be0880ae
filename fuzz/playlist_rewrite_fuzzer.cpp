// HLS playlist rewriting: the first line of the input is the URL the playlist came from, the rest
// is the playlist.
#include <algorithm>
#include <boost/url/parse.hpp>

#include "fuzz_input.hpp"
#include "proxy/playlist_rewrite.hpp"

namespace {

using waygate::fuzz::require;

std::size_t countFeeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every line of `rewritten` is the same line of `content`, or the original with a URI resolved
// into an absolute one, which begins with the base's scheme.
void checkLines(std::string_view content, std::string_view rewritten, std::string_view scheme) {
  while (!content.empty() || !rewritten.empty()) {
    std::string_view before = waygate::fuzz::takeLine(content);
    std::string_view after = waygate::fuzz::takeLine(rewritten);
    if (before == after) {
      continue;
    }
    require(!before.empty(), "an empty line stays empty");
    if (before.front() == '#') {
      require(after.find(std::string(scheme) + ":") != std::string_view::npos,
              "a rewritten tag holds an absolute URI");
    } else {
      require(after.starts_with(std::string(scheme) + ":"), "a rewritten line is absolute");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content = waygate::fuzz::asText(data, size);
  const std::string_view base = waygate::fuzz::takeLine(content);

  const std::string rewritten = waygate::proxy::replaceRelativePathsInM3U8(content, base);
  require(countFeeds(rewritten) == countFeeds(content), "lines are neither added nor removed");
  auto parsedBase = boost::urls::parse_uri(base);
  if (!parsedBase) {
    require(rewritten == content, "without an absolute base nothing changes");
    return 0;
  }
  checkLines(content, rewritten, parsedBase->scheme());
  // The URLs a playlist is fetched from have an authority; against such a base every resolved
  // entry is absolute, so a second pass finds nothing left to do.
  if (parsedBase->has_authority()) {
    require(waygate::proxy::replaceRelativePathsInM3U8(rewritten, base) == rewritten,
            "rewriting a rewritten playlist changes nothing");
  }
  return 0;
}
