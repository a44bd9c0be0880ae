// The whole service as it runs in production (route table, server, worker loops, proxy client),
// with its preview host replaced by a fake on loopback, for bench/search_throughput.sh:
//
//   search_service page FILE                     writes the sample channel page to FILE
//   search_service serve PORT PREVIEW [WORKERS]  serves on 127.0.0.1:PORT until killed
//
// PREVIEW is "http://127.0.0.1:N": a loopback IP literal, so no name is ever looked up, and the
// DNS server is a loopback address as well. The page cache is set as in the service, by
// WAYGATE_SEARCH_CACHE_TTL and WAYGATE_REDIS_URL (whose host must be a loopback IP literal too).
// Nothing leaves the machine.
#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/proxy_client.hpp"
#include "client/request_url.hpp"
#include "dns/dns_cache.hpp"
#include "http/mode.hpp"
#include "http/server.hpp"
#include "redis/redis_endpoint.hpp"
#include "sample_channel_page.hpp"
#include "search/share_patterns.hpp"
#include "service_state.hpp"
#include "setup_router.hpp"
#include "shell/output.hpp"
#include "shell/search_cache_variables.hpp"

namespace {

using namespace waygate;

constexpr std::string_view kUsage =
    "usage: search_service page FILE\n"
    "       search_service serve PORT http://127.0.0.1:N [WORKERS]\n";

int fail(std::string_view message) {
  writeWhole(STDERR_FILENO, fmt::format("search_service: {}\n", message));
  return 2;
}

Status checkLoopbackPreview(const std::string& base) {
  auto url = client::parseUrl(base);
  if (!url) {
    return Error{url.error()};
  }
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(client::hostOf(*url), ec);
  if (url->scheme() != "http" || ec || !address.is_loopback()) {
    return Error{
        fmt::format("{}: the preview host must be http:// and a loopback IP address", base)};
  }
  return success();
}

// The cache variables into `config`; a Redis server only on loopback.
Status readCache(Config& config) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* ttl = std::getenv(kSearchCacheTtlVariable);
  const char* redisUrl = std::getenv(kRedisUrlVariable);  // NOLINT(concurrency-mt-unsafe)
  if (auto read = readSearchCacheVariables(ttl, redisUrl, config); !read) {
    return read;
  }
  if (config.redisUrl.empty()) {
    return success();
  }
  auto endpoint = redis::RedisEndpoint::parse(config.redisUrl);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(endpoint ? endpoint->host : std::string(), ec);
  if (!endpoint || ec || !address.is_loopback()) {
    return Error{fmt::format("{} must name a loopback IP address", kRedisUrlVariable)};
  }
  std::signal(SIGPIPE, SIG_IGN);
  return success();
}

bool readCount(std::string_view text, unsigned& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int writePage(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << bench::sampleChannelPage();
  out.close();
  return out ? 0 : fail(fmt::format("cannot write {}", path));
}

int serve(const std::string& port, const std::string& preview, unsigned workers) {
  if (auto checked = checkLoopbackPreview(preview); !checked) {
    return fail(checked.error());
  }
  http::setMode(http::Mode::release);
  ServiceState state{Config::production(), nullptr, nullptr};
  state.config.port = port;
  state.config.previewBaseUrl = preview;
  state.config.dnsServer = "127.0.0.1:9";
  state.config.workers = workers;
  if (auto cache = readCache(state.config); !cache) {
    return fail(cache.error());
  }
  dns::DNSCache::shared();
  search::SharePatterns::shared();
  state.client = client::InitClient(state.config);
  state.pages = *search::openChannelPages(state.client, state.config);
  http::Router router = SetupRouter(state);
  auto served = http::runServer(router, "127.0.0.1:" + port, workers);
  return served ? 0 : fail(served.error());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "page") {
    return writePage(args[1]);
  }
  unsigned workers = 0;
  bool workersRead = args.size() == 3 || (args.size() == 4 && readCount(args[3], workers));
  if (workersRead && args[0] == "serve") {
    return serve(args[1], args[2], workers);
  }
  writeWhole(STDERR_FILENO, kUsage);
  return 2;
}
