// The HTTP layer's output mode. "debug" (the default) prints the start-up lines and warnings on
// standard output; "release" prints none of them.
#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/output.hpp"

namespace waygate::http {

enum class Mode { debug, release };

void setMode(Mode mode);
bool verbose();

// "[WAYGATE-debug] " + message + line feed, on standard output, in debug mode only.
template <typename... Args>
void debugPrint(fmt::format_string<Args...> format, Args&&... args) {
  if (verbose()) {
    writeWhole(STDOUT_FILENO, fmt::format("[WAYGATE-debug] {}\n",
                                          fmt::format(format, std::forward<Args>(args)...)));
  }
}

// "[WAYGATE-debug] [ERROR] " + message, on standard error, in debug mode only.
void debugPrintError(std::string_view message);

}  // namespace waygate::http
