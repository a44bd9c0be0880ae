// The service's two flags, read into the configuration.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "service/config.hpp"

namespace waygate::service {

// Reads -port and -proxy into `config`. Returns an exit status when the process must stop now:
// 0 after printing the usage screen for -h, 2 after printing an error and the usage screen.
// Both go to standard error.
std::optional<int> parseCommandLine(std::string_view programName, std::span<const std::string> args,
                                    Config& config);

}  // namespace waygate::service
