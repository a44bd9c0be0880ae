#include "http/mode.hpp"

#include <atomic>

#include "base/quoted_string.hpp"

namespace waygate::http {
namespace {

std::atomic<bool> verboseMode{true};

}  // namespace

Result<Mode> parseMode(const char* value) {
  std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty() || text == "debug") {
    return Mode::debug;
  }
  if (text == "release") {
    return Mode::release;
  }
  return Error{
      fmt::format("unknown {} value {} (known: debug, release)", kModeVariable, quoteString(text))};
}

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
