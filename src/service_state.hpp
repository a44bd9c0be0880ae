// The process-wide state, created once at start-up and shared by every request.
#pragma once

#include "shell/config.hpp"

namespace waygate {

struct ServiceState {
  Config config;
};

}  // namespace waygate
