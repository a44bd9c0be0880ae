// WAYGATE_PIN_WORKERS: "1" keeps each worker's thread to one CPU (see http/cpu_pinning.hpp), for a
// machine shared with other busy processes; "0", empty or unset leaves them to the scheduler.
#pragma once

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

inline constexpr const char* kPinWorkersVariable = "WAYGATE_PIN_WORKERS";

// Reads the variable's value (null when unset) into `config`; another value is an error naming it.
Status readPinWorkersVariable(const char* value, Config& config);

}  // namespace waygate::service
