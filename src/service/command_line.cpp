/*
 * Ties two flags to fields of the configuration, parses the arguments and turns the outcome into
 * an exit status, or into no value when start-up may go on. The fields' current values are handed
 * over too, so the configuration must be filled in before the call.
 */
#include "service/command_line.hpp"

#include <unistd.h>

#include "base/output.hpp"
#include "service/flags.hpp"

namespace waygate::service {
std::optional<int> parseCommandLine(std::string_view programName, std::span<const std::string> args,
                                    Config& config) {
  FlagSet flags{std::string(programName)};
  flags.define("port", config.port, "server port", &config.port);
  flags.define("proxy", config.proxyUrl, "http proxy url, e.g. http://127.0.0.1:7890",
               &config.proxyUrl);
  FlagSet::Parsed parsed = flags.parse(args);
  switch (parsed.outcome) {
    case FlagSet::Outcome::parsed:
      return std::nullopt;
    case FlagSet::Outcome::help:
      writeWhole(STDERR_FILENO, flags.usage());
      return 0;
    case FlagSet::Outcome::error:
      writeWhole(STDERR_FILENO, parsed.error + "\n" + flags.usage());
      return 2;
  }
  // Reached only if the outcome is none of the three enumerators; it then counts as an error.
  return 2;
}

}  // namespace waygate::service
