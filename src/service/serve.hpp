// The service's serving: the worker loops, the server on its address, the metrics listener, and
// the stop signals, until the server has stopped.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "http/router.hpp"
#include "service/serve_failure.hpp"

namespace waygate::service {

// Listens on `address`, prints the listening line in debug mode and serves until SIGTERM or
// SIGINT (see http::Server::stop; a second signal ends the process at once). With a
// `metricsAddress`, the process's metrics start counting and an http::MetricsListener serves them
// there, on the last loop, until the server stops. Returns an error only when listening fails: on
// the metrics address (code ServeFailure::metricsListen, nothing printed, checked first) or on
// `address` (printed in debug mode). `pinWorkers`: each worker's thread keeps to one CPU.
Status serve(const http::Router& router, std::string_view address, unsigned workers,
             std::string_view metricsAddress = {}, bool pinWorkers = false);

}  // namespace waygate::service
