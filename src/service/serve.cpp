#include "service/serve.hpp"

#include <optional>

#include "base/metrics_registry.hpp"
#include "http/access_log.hpp"
#include "http/metrics_listener.hpp"
#include "http/mode.hpp"
#include "http/server.hpp"
#include "http/worker_pool.hpp"
#include "service/stop_signals.hpp"

namespace waygate::service {
namespace {

// Connections a loop takes before the next loop gets one (ServerOptions::loopFill): on a machine
// shared with its clients and origins, 64 connections on 8 loops instead of 15 cost a fifth less
// CPU per request, with more requests per second.
constexpr std::size_t kLoopFill = 8;

}  // namespace

Status serve(const http::Router& router, std::string_view address, unsigned workers,
             std::string_view metricsAddress, bool pinWorkers) {
  http::WorkerPool pool(workers, pinWorkers);
  std::optional<http::MetricsListener> scrapes;
  if (!metricsAddress.empty()) {
    metrics::Registry::shared().enable();
    scrapes.emplace(pool.at(pool.size() - 1), [] { return metrics::Registry::shared().render(); });
    if (Status listening = scrapes->listen(metricsAddress); !listening) {
      return Error{listening.error(), ServeFailure::metricsListen};
    }
  }
  http::ServerOptions options;
  options.colours = http::accessLogColours();
  options.loopFill = kLoopFill;
  http::Server server(pool, router, std::move(options));
  http::debugPrint(
      "[WARNING] Forwarded client addresses (X-Forwarded-For, X-Real-IP) are trusted only from "
      "loopback peers.");
  if (Status listening = server.listen(address); !listening) {
    http::debugPrintError(listening.error());
    return listening;
  }
  http::debugPrint("Listening and serving HTTP on {}:{}", address.substr(0, address.rfind(':')),
                   server.port());
  if (scrapes) {
    http::debugPrint("Serving metrics on {}:{}/metrics",
                     metricsAddress.substr(0, metricsAddress.rfind(':')), scrapes->port());
    scrapes->start();
  }
  StopSignals signals(pool.at(0).get_executor(), [&server, &scrapes] {
    server.stop();
    if (scrapes) {
      scrapes->stop();
    }
  });
  server.start();
  pool.run();
  return success();
}

}  // namespace waygate::service
