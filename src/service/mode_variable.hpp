// WAYGATE_MODE: the output mode, "debug" (the default) or "release" (see http/mode.hpp).
#pragma once

#include "base/result.hpp"
#include "http/mode.hpp"

namespace waygate::service {

inline constexpr const char* kModeVariable = "WAYGATE_MODE";

// An unset or empty value means debug; an unknown value is an error naming it.
Result<http::Mode> parseMode(const char* value);

}  // namespace waygate::service
