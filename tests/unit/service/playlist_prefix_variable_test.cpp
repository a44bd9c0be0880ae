/*
 * Checks the reader that stores the playlist prefix, either an absolute path or an http(s) URL, in
 * Config. Accepted values come out ending in a slash, and refused ones produce an error and leave
 * the setting empty.
 */
#include "service/playlist_prefix_variable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate::service {
namespace {

// A missing slash is added and an existing one is not doubled. Null and the empty text stay empty
// instead of turning into "/". Escapes and the case of the scheme are kept.
TEST(PlaylistPrefixVariable, PathsAndHttpUrlsAreKeptEndingInASlash) {
  const struct {
    const char* value;
    const char* prefix;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"/api/proxy/m3u8/", "/api/proxy/m3u8/"},
      {"/wg/api/proxy/m3u8", "/wg/api/proxy/m3u8/"},
      {"/a%20b/m3u8/", "/a%20b/m3u8/"},
      {"https://wg.example/api/proxy/m3u8/", "https://wg.example/api/proxy/m3u8/"},
      {"http://[::1]:9999/api/proxy/m3u8", "http://[::1]:9999/api/proxy/m3u8/"},
      {"HTTPS://wg.example", "HTTPS://wg.example/"},
  };
  for (const auto& c : cases) {
    Config config;
    config.playlistPrefix = "left over";
    ASSERT_TRUE(readPlaylistPrefixVariable(c.value, config).ok()) << c.value;
    EXPECT_EQ(config.playlistPrefix, c.prefix) << c.value;
  }
}

// Refused are relative paths, a leading double slash, queries, fragments, blanks, line feeds,
// other schemes, an empty host and user credentials.
TEST(PlaylistPrefixVariable, AnythingElseIsAnErrorNamingTheVariableAndTheValue) {
  for (const char* value :
       {"api/proxy/m3u8/", "//wg.example/api/proxy/m3u8/", "/api/proxy/m3u8/?x=1",
        "/api/proxy/m3u8/#x", "/a b/", "ftp://wg.example/m3u8/", "https:///m3u8/",
        "https://user:pw@wg.example/m3u8/", "https://wg.example/m3u8/?x", "https://wg.example/#x",
        "wg.example/api/proxy/m3u8/", "/a\nb/"}) {
    Config config;
    auto read = readPlaylistPrefixVariable(value, config);
    ASSERT_FALSE(read.ok()) << value;
    // Only the opening and the hint are compared, so the test does not fix how the value itself,
    // which may hold a line feed, is written out.
    EXPECT_TRUE(read.error().starts_with("invalid WAYGATE_PLAYLIST_PREFIX value \""))
        << read.error();
    EXPECT_NE(read.error().find("a path such as \"/api/proxy/m3u8/\" or an http(s) URL"),
              std::string::npos)
        << read.error();
    EXPECT_EQ(config.playlistPrefix, "") << value;
  }
}

}  // namespace
}  // namespace waygate::service
