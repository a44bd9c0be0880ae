// A real media player reads an HLS stream through the playlist route: ffmpeg makes a short stream,
// a loopback origin serves it, and ffmpeg plays it back through the service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/fake_http.hpp"
#include "support/process.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

// Owns a fresh directory for the stream and removes it with its contents on destruction. The test
// declares it before the origin and the service, so it is destroyed after them and the files
// outlast the server that reads them.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "waygate-hls-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The type decides what the service does with an answer on the playlist route: the .m3u8 type is
// rewritten, while video/mp2t is relayed as it is.
std::string contentTypeOf(const std::filesystem::path& file) {
  if (file.extension() == ".m3u8")
    return "application/vnd.apple.mpegurl";
  if (file.extension() == ".ts")
    return "video/mp2t";
  return "application/octet-stream";
}

TEST(MediaPlayer, PlaysAnHlsStreamThroughThePlaylistRoute) {
  TempDir dir;
  // Four seconds at 10 frames a second are 40 frames. A key frame every 10 frames lets the muxer
  // cut at each full second, which gives seg0.ts to seg3.ts, the names the request list below
  // expects. List size 0 keeps all entries in the playlist.
  auto made = testing::runProcess({"/usr/bin/ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=duration=4:size=160x120:rate=10",
                                   "-c:v",
                                   "libx264",
                                   "-g",
                                   "10",
                                   "-f",
                                   "hls",
                                   "-hls_time",
                                   "1",
                                   "-hls_list_size",
                                   "0",
                                   "-hls_segment_filename",
                                   dir.path() + "/seg%d.ts",
                                   dir.path() + "/index.m3u8"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  fakes::FakeHttpServer origin;
  origin.fallback([root = dir.path()](const FakeRequest& request) {
    // The leading slash has to go: joining an absolute path to root would replace root instead of
    // extending it.
    std::filesystem::path file = std::filesystem::path(root) / request.path().substr(1);
    std::ifstream in(file, std::ios::binary);
    if (request.path().find("..") != std::string::npos || !in) {
      return FakeResponse::text(404, "not found");
    }
    std::ostringstream content;
    content << in.rdbuf();
    FakeResponse response;
    response.body = content.str();
    response.headers = {{"Content-Type", contentTypeOf(file)}};
    return response;
  });
  testing::ServiceFixture service;

  const std::string playlist = "http://127.0.0.1:" + std::to_string(service.port()) +
                               "/api/proxy/m3u8/" + origin.url("/index.m3u8");
  // The null muxer decodes the stream and throws the result away. At log level "error" a clean run
  // prints nothing, so the empty stderr also catches decoding errors that leave the exit status at
  // 0.
  auto played = testing::runProcess(
      {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-i", playlist, "-f", "null", "-"});
  EXPECT_EQ(played.exitStatus, 0) << played.err;
  EXPECT_EQ(played.err, "");

  // The playlist came through the service; the segments straight from the origin.
  std::vector<std::string> paths;
  // Collected before ffprobe runs, since its requests would reach the origin too and lengthen the
  // list.
  for (const auto& request : origin.requests()) {
    paths.push_back(request.path());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/index.m3u8", "/seg0.ts", "/seg1.ts", "/seg2.ts",
                                             "/seg3.ts"}));

  // With csv=p=0 the section name is left out, so the output is a bare number that stod can parse.
  auto probed = testing::runProcess({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                     "format=duration", "-of", "csv=p=0", playlist});
  EXPECT_EQ(probed.exitStatus, 0) << probed.err;
  // Empty output counts as 0, which fails the comparison instead of making stod throw.
  EXPECT_NEAR(std::stod(probed.out.empty() ? "0" : probed.out), 4.0, 0.5) << probed.out;
}

}  // namespace
}  // namespace waygate::proxy
