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
#include <fstream>
#include <string>
#include <vector>

#include "base/output.hpp"
#include "client/request_url.hpp"
#include "dns/dns_cache.hpp"
#include "http/mode.hpp"
#include "sample_channel_page.hpp"
#include "search/share_patterns.hpp"
#include "service/environment.hpp"
#include "service/search_cache_variables.hpp"
#include "service/serve.hpp"
#include "service/service_state.hpp"
#include "service/setup_router.hpp"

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
Status readCache(service::Config& config) {
  const char* ttl = service::processEnvironment(service::kSearchCacheTtlVariable);
  const char* redisUrl = service::processEnvironment(service::kRedisUrlVariable);
  if (auto read = service::readSearchCacheVariables(ttl, redisUrl, config); !read) {
    return read;
  }
  if (!config.redis) {
    return success();
  }
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(config.redis->host, ec);
  if (ec || !address.is_loopback()) {
    return Error{fmt::format("{} must name a loopback IP address", service::kRedisUrlVariable)};
  }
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
  service::Config config = service::Config::production();
  config.port = port;
  config.previewBaseUrl = preview;
  config.dnsServer = "127.0.0.1:9";
  config.workers = workers;
  if (auto cache = readCache(config); !cache) {
    return fail(cache.error());
  }
  dns::DNSCache::shared();
  search::SharePatterns::shared();
  const service::ServiceState state = service::openServiceState(std::move(config));
  http::Router router = service::SetupRouter(state);
  auto served = service::serve(router, "127.0.0.1:" + port, workers);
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
