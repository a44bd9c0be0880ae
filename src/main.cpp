// Waygate: channel search and a streaming web proxy in one small HTTP service.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/logger.hpp"
#include "base/output.hpp"
#include "base/url_redaction.hpp"
#include "client/upstream_proxy.hpp"
#include "dns/dns_cache.hpp"
#include "search/share_patterns.hpp"
#include "service/command_line.hpp"
#include "service/environment.hpp"
#include "service/metrics_address_variable.hpp"
#include "service/open_file_limit.hpp"
#include "service/route_listing.hpp"
#include "service/serve.hpp"
#include "service/service_state.hpp"
#include "service/setup_router.hpp"

namespace {

using namespace waygate;
using namespace waygate::service;

// Logs the upstream proxy; the service starts with one that does not parse (callers may depend on
// that), and every outbound request then fails.
void logUpstreamProxy(const std::string& proxyUrl) {
  if (proxyUrl.empty()) {
    return;
  }
  logLine("使用代理: {}", redactUrlPassword(proxyUrl));
  if (auto proxy = client::UpstreamProxy::parse(proxyUrl); !proxy) {
    logLine("警告: 代理不可用，所有外发请求都会失败: {}", proxy.error());
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto config = readEnvironment(Config::production(), processEnvironment);
  if (!config) {
    writeWhole(STDERR_FILENO, config.error() + "\n");
    return 2;
  }
  http::setMode(config->mode);
  raiseOpenFileLimit();

  dns::DNSCache::shared();
  search::SharePatterns::shared();

  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = parseCommandLine(argv[0], args, *config)) {
    return *status;
  }
  logUpstreamProxy(config->proxyUrl);
  const ServiceState state = openServiceState(*std::move(config));

  http::Router router = SetupRouter(state);
  listRoutes(router);
  logLine("服务启动，监听端口 {} ...", state.config.port);
  auto served = serve(router, ":" + state.config.port, state.config.workers,
                      state.config.metricsAddress, state.config.pinWorkers);
  if (!served && served.errorCode() == ServeFailure::metricsListen) {
    writeWhole(STDERR_FILENO, fmt::format("{}: {}\n", kMetricsAddressVariable, served.error()));
    return 2;
  }
  // A port that cannot be listened on (taken, invalid) is a failure a supervisor must see.
  return served ? 0 : 1;
}
