/*
 * Checks appendRouteTarget by a round trip: a URL is encoded into one path segment, then decoded
 * by percentDecodePath and decodeProxyTarget in the order the route applies them, and must come
 * back byte for byte. A second test pins the encoded text itself.
 */
#include "proxy/route_target_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "http/percent_decoding.hpp"
#include "proxy/target_decoding.hpp"

namespace waygate::proxy {
namespace {

// What the playlist route makes of a path segment: the router's decoding, then the target's.
std::string readBack(const std::string& segment) {
  // The first decoding turns "%252F" into "%2F", so no real slash appears until the second one.
  auto once = http::percentDecodePath(segment);
  if (!once.ok()) {
    ADD_FAILURE() << segment << ": " << once.error();
    return "";
  }
  // The target decoder takes a path with a leading slash, and the empty query keeps it from adding
  // a "?".
  auto twice = decodeProxyTarget("/" + *once, "");
  if (!twice.ok()) {
    ADD_FAILURE() << segment << ": " << twice.error();
    return "";
  }
  return *twice;
}

TEST(RouteTargetEncoding, TheRouteReadsBackEveryUrl) {
  // Covers control characters, the zero byte and bytes that are not valid UTF-8.
  std::string everyByte;
  for (int c = 0; c < 256; ++c) {
    everyByte.push_back(static_cast<char>(c));
  }
  for (const std::string& url :
       {std::string("https://example.org/live/seg1.ts"),
        std::string("https://example.org/a%20b/c%2Fd.ts?x=%25&y=a+b#frag"),
        std::string("http://[::1]:8080/k?id=1&q=/../x"), std::string("https://h/a b/\xD0\xBC?#"),
        std::string("https://h/%zz/%"), everyByte}) {
    std::string segment;
    appendRouteTarget(url, segment);
    EXPECT_EQ(readBack(segment), url) << segment;
    // One segment that nothing on the way splits or normalises.
    EXPECT_EQ(segment.find_first_of("/?# \\"), std::string::npos) << segment;
  }
}

TEST(RouteTargetEncoding, SchemeHostAndQueryWordsStayReadable) {
  // The existing text must survive, since the encoder appends and does not assign.
  std::string segment = "prefix/";
  appendRouteTarget("https://cdn.example/live/seg 1.ts?a=b&c", segment);
  EXPECT_EQ(segment, "prefix/https:%252F%252Fcdn.example%252Flive%252Fseg%25201.ts%253Fa=b&c");
}

}  // namespace
}  // namespace waygate::proxy
