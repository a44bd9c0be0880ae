// Waygate: channel search and a streaming web proxy in one small HTTP service.
#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/url_redaction.hpp"
#include "client/proxy_client.hpp"
#include "client/upstream_proxy.hpp"
#include "dns/dns_cache.hpp"
#include "http/mode.hpp"
#include "http/server.hpp"
#include "redis/redis_endpoint.hpp"
#include "search/share_patterns.hpp"
#include "service_state.hpp"
#include "setup_router.hpp"
#include "shell/command_line.hpp"
#include "shell/logger.hpp"
#include "shell/metrics_address_variable.hpp"
#include "shell/open_file_limit.hpp"
#include "shell/output.hpp"
#include "shell/playlist_prefix_variable.hpp"
#include "shell/search_cache_variables.hpp"
#include "shell/target_allow_variable.hpp"

namespace {

using namespace waygate;

// The page cache's environment variables, read into `config`, the Redis URL checked.
Status readSearchCache(Config& config) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* ttl = std::getenv(kSearchCacheTtlVariable);
  const char* redisUrl = std::getenv(kRedisUrlVariable);  // NOLINT(concurrency-mt-unsafe)
  if (auto read = readSearchCacheVariables(ttl, redisUrl, config); !read) {
    return read;
  }
  if (config.redisUrl.empty()) {
    return success();
  }
  if (auto endpoint = redis::RedisEndpoint::parse(config.redisUrl); !endpoint) {
    return Error{fmt::format("invalid {}: {}", kRedisUrlVariable, endpoint.error())};
  }
  // hiredis writes to its socket with write(2): a server that went away must give EPIPE, not
  // end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return success();
}

}  // namespace

int main(int argc, char** argv) {
  auto mode = http::parseMode(std::getenv(http::kModeVariable));  // NOLINT(concurrency-mt-unsafe)
  if (!mode) {
    writeWhole(STDERR_FILENO, mode.error() + "\n");
    return 2;
  }
  http::setMode(*mode);
  ServiceState state{Config::production(), nullptr, nullptr};
  if (auto cache = readSearchCache(state.config); !cache) {
    writeWhole(STDERR_FILENO, cache.error() + "\n");
    return 2;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* metricsAddress = std::getenv(kMetricsAddressVariable);
  if (auto metrics = readMetricsAddressVariable(metricsAddress, state.config); !metrics) {
    writeWhole(STDERR_FILENO, metrics.error() + "\n");
    return 2;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* playlistPrefix = std::getenv(kPlaylistPrefixVariable);
  if (auto prefix = readPlaylistPrefixVariable(playlistPrefix, state.config); !prefix) {
    writeWhole(STDERR_FILENO, prefix.error() + "\n");
    return 2;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* targetAllow = std::getenv(kTargetAllowVariable);
  if (auto allowed = readTargetAllowVariable(targetAllow, state.config); !allowed) {
    writeWhole(STDERR_FILENO, allowed.error() + "\n");
    return 2;
  }
  raiseOpenFileLimit();

  dns::DNSCache::shared();
  search::SharePatterns::shared();

  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = parseCommandLine(argv[0], args, state.config)) {
    return *status;
  }
  state.client = client::InitClient(state.config);
  if (!state.config.proxyUrl.empty()) {
    logLine("使用代理: {}", redactUrlPassword(state.config.proxyUrl));
    // The service starts anyway (callers may depend on that); every outbound request will fail.
    if (auto proxy = client::UpstreamProxy::parse(state.config.proxyUrl); !proxy) {
      logLine("警告: 代理不可用，所有外发请求都会失败: {}", proxy.error());
    }
  }

  auto pages = search::openChannelPages(state.client, state.config);
  if (!pages) {
    writeWhole(STDERR_FILENO, pages.error() + "\n");
    return 2;
  }
  state.pages = *pages;

  http::Router router = SetupRouter(state);
  logLine("服务启动，监听端口 {} ...", state.config.port);
  auto served = http::runServer(router, ":" + state.config.port, state.config.workers,
                                state.config.metricsAddress);
  if (!served && served.errorCode() == http::ServeFailure::metricsListen) {
    writeWhole(STDERR_FILENO, fmt::format("{}: {}\n", kMetricsAddressVariable, served.error()));
    return 2;
  }
  // A port that cannot be listened on (taken, invalid) is a failure a supervisor must see.
  return served ? 0 : 1;
}
