// Waygate: channel search and a streaming web proxy in one small HTTP service.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/url_redaction.hpp"
#include "client/dns_cache.hpp"
#include "client/proxy_client.hpp"
#include "http/mode.hpp"
#include "http/server.hpp"
#include "search/share_patterns.hpp"
#include "service_state.hpp"
#include "setup_router.hpp"
#include "shell/command_line.hpp"
#include "shell/logger.hpp"
#include "shell/open_file_limit.hpp"
#include "shell/output.hpp"

int main(int argc, char** argv) {
  using namespace waygate;
  auto mode = http::parseMode(std::getenv(http::kModeVariable));  // NOLINT(concurrency-mt-unsafe)
  if (!mode) {
    writeWhole(STDERR_FILENO, mode.error() + "\n");
    return 2;
  }
  http::setMode(*mode);
  raiseOpenFileLimit();

  ServiceState state{Config::production(), nullptr};
  client::DNSCache::shared();
  search::SharePatterns::shared();

  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = parseCommandLine(argv[0], args, state.config)) {
    return *status;
  }
  state.client = client::InitClient(state.config);
  if (!state.config.proxyUrl.empty()) {
    logLine("使用代理: {}", redactUrlPassword(state.config.proxyUrl));
  }

  http::Router router = SetupRouter(state);
  logLine("服务启动，监听端口 {} ...", state.config.port);
  (void)http::runServer(router, ":" + state.config.port, state.config.workers);
  return 0;
}
