/*
 * Keeps the process-wide output mode in one atomic flag, which starts as verbose; relaxed order is
 * enough because the flag guards no other data.
 */
#include "http/mode.hpp"

#include <atomic>

namespace waygate::http {
namespace {

std::atomic<bool> verboseMode{true};

}  // namespace

void setMode(Mode mode) {
  verboseMode.store(mode == Mode::debug, std::memory_order_relaxed);
}

bool verbose() {
  return verboseMode.load(std::memory_order_relaxed);
}

void debugPrintError(std::string_view message) {
  if (verbose()) {
    writeWhole(STDERR_FILENO, fmt::format("[WAYGATE-debug] [ERROR] {}\n", message));
  }
}

}  // namespace waygate::http
