// The environment variable of the metrics listener:
//   WAYGATE_METRICS_ADDR  "host:port" where GET /metrics answers, apart from the service's port
//                         ("127.0.0.1:9100", "[::1]:9100", or ":9100" for every local address);
//                         unset or empty: no metrics listener
#pragma once

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

inline constexpr const char* kMetricsAddressVariable = "WAYGATE_METRICS_ADDR";

// Reads the variable's value (null when unset) into `config`. The host must be empty or an IP
// address (IPv6 in brackets), the port a number from 1 to 65535; anything else is an error naming
// the variable and the value.
Status readMetricsAddressVariable(const char* value, Config& config);

}  // namespace waygate::service
