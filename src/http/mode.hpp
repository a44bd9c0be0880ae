// The HTTP layer's output mode. "debug" (the default) prints the start-up lines and warnings on
// standard output; "release" prints none of them. Chosen by the environment variable WAYGATE_MODE.
#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/result.hpp"

namespace waygate::http {

enum class Mode { debug, release };

inline constexpr const char* kModeVariable = "WAYGATE_MODE";

// An unset or empty value means debug; an unknown value is an error naming it.
Result<Mode> parseMode(const char* value);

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
