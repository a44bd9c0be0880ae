// Share-link and title extraction over arbitrary message text.
#include <algorithm>
#include <functional>

#include "fuzz_input.hpp"
#include "search/share_patterns.hpp"

namespace {

using waygate::fuzz::require;

// Checks that the links and titles found in a message are pieces of that message and agree with a
// second extraction. Membership is judged by address, not by content: an equal string stored
// elsewhere does not count, so the text must stay in place while its results are examined.
bool within(std::string_view part, std::string_view text) {
  // std::less orders any two pointers, whereas the built-in < is unspecified for pointers into
  // different objects.
  auto less = std::less<const char*>();
  return !less(part.data(), text.data()) &&
         !less(text.data() + text.size(), part.data() + part.size());
}

bool startsWithHttp(std::string_view link) {
  std::string_view scheme = link.substr(0, 4);
  // Setting bit 0x20 makes the comparison ignore case, so "HTTP" passes.
  return scheme.size() == 4 && std::equal(scheme.begin(), scheme.end(), "http",
                                          [](char a, char b) { return (a | 0x20) == b; });
}

void checkLinks(const waygate::search::SharePatterns& patterns, std::string_view text) {
  // Starting at the text's beginning and moving to each link's end, this demands ascending order
  // as well as no overlap.
  const char* previousEnd = text.data();
  for (std::string_view link : patterns.findShareLinks(text)) {
    require(!link.empty() && within(link, text), "a link is a non-empty part of the text");
    require(!std::less<const char*>()(link.data(), previousEnd), "links do not overlap");
    require(startsWithHttp(link), "a link starts with its scheme");
    previousEnd = link.data() + link.size();
    // Nothing around a link decides where it ends, so alone it matches the same way.
    auto alone = patterns.findShareLinks(link);
    require(alone.size() == 1 && alone.front() == link, "a link alone is one whole link");
  }
}

void checkTitle(const waygate::search::SharePatterns& patterns, std::string_view text) {
  auto [title, description] = patterns.extractMovieDescription(text);
  require(patterns.extractMovieTitle(text) == title, "the title alone is the same title");
  // A single space from outside the text means no title was found. A space lying inside the text
  // is a real title, so the address has to be checked too.
  if (title == " " && !within(title, text)) {
    require(description.empty(), "without a title there is no description");
    return;
  }
  require(within(title, text) && within(description, text), "title and description are parts");
  require(text.find("名称") != std::string_view::npos, "a title needs its marker");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& patterns = waygate::search::SharePatterns::shared();
  const std::string_view text = waygate::fuzz::asText(data, size);
  checkLinks(patterns, text);
  checkTitle(patterns, text);
  return 0;
}
