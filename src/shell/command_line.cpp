#include "shell/command_line.hpp"

#include <unistd.h>

#include "shell/flags.hpp"

namespace waygate {
namespace {

void printToStderr(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<int> parseCommandLine(std::string_view programName,
                                    std::span<const std::string> args, Config& config) {
  FlagSet flags{std::string(programName)};
  flags.define("port", config.port, "server port", &config.port);
  flags.define("proxy", config.proxyUrl, "http proxy url, e.g. http://127.0.0.1:7890",
               &config.proxyUrl);
  FlagSet::Parsed parsed = flags.parse(args);
  switch (parsed.outcome) {
    case FlagSet::Outcome::parsed:
      return std::nullopt;
    case FlagSet::Outcome::help:
      printToStderr(flags.usage());
      return 0;
    case FlagSet::Outcome::error:
      printToStderr(parsed.error + "\n" + flags.usage());
      return 2;
  }
  return 2;
}

}  // namespace waygate
