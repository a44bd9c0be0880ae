// The command-line flag parser, with the service's two flags; the input is the argument list,
// one argument per line.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "service/flags.hpp"

namespace {

using waygate::fuzz::require;
using waygate::service::FlagSet;

// An empty line in the middle gives an empty argument, but a final line feed adds none: "a\n\nb\n"
// becomes "a", "", "b". takeLine removes at least one byte from a non-empty input, so the loop
// ends.
std::vector<std::string> splitArguments(std::string_view input) {
  std::vector<std::string> args;
  while (!input.empty()) {
    args.emplace_back(waygate::fuzz::takeLine(input));
  }
  return args;
}

// Whether `value` could have come from the first `consumed` arguments: as one of them, or as
// what follows "=" in one.
bool cameFrom(std::string_view value, const std::vector<std::string>& args, std::size_t consumed) {
  // `consumed` must not exceed args.size(), or the end iterator would lie past the vector.
  return std::any_of(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(consumed),
                     [&](std::string_view arg) {
                       std::size_t equals = arg.find('=');
                       return arg == value ||
                              (equals != std::string_view::npos && arg.substr(equals + 1) == value);
                     });
}

// Cuts off anything from "=" on, so "--help=x" counts as well.
bool namesHelp(std::string_view arg) {
  arg = arg.substr(0, arg.find('='));
  return arg == "-h" || arg == "--h" || arg == "-help" || arg == "--help";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = splitArguments(waygate::fuzz::asText(data, size));
  std::string port;
  std::string proxy;
  FlagSet flags("waygate");
  flags.define("port", "9999", "server port", &port);
  flags.define("proxy", "", "http proxy url, e.g. http://127.0.0.1:7890", &proxy);

  FlagSet::Parsed parsed = flags.parse(args);
  switch (parsed.outcome) {
    case FlagSet::Outcome::parsed: {
      // The size is compared first because it guards the iterator arithmetic after it, and the
      // subtraction for `consumed` below.
      require(parsed.rest.size() <= args.size() &&
                  std::equal(parsed.rest.begin(), parsed.rest.end(),
                             args.end() - static_cast<std::ptrdiff_t>(parsed.rest.size())),
              "the rest is what follows the flags");
      const std::size_t consumed = args.size() - parsed.rest.size();
      // An untouched flag keeps its default; any other value must be traceable to the consumed
      // arguments, not to the rest.
      require(port == "9999" || cameFrom(port, args, consumed), "-port comes from a flag");
      require(proxy.empty() || cameFrom(proxy, args, consumed), "-proxy comes from a flag");
      // With "-port", "80", "--", "-x" the rest is "-x" and three arguments are consumed, the last
      // being "--", so the leading dash is allowed.
      require(parsed.rest.empty() || !parsed.rest.front().starts_with('-') ||
                  parsed.rest.front() == "-" || (consumed > 0 && args[consumed - 1] == "--"),
              "parsing stops at a non-flag or after --");
      break;
    }
    case FlagSet::Outcome::help:
      require(std::any_of(args.begin(), args.end(), namesHelp), "help is asked for");
      break;
    case FlagSet::Outcome::error:
      require(parsed.error.starts_with("flag provided but not defined: -") ||
                  parsed.error.starts_with("flag needs an argument: -") ||
                  parsed.error.starts_with("bad flag syntax: "),
              "an error is one of the three");
      break;
  }
  // Checked after all three outcomes, so a failed parse must leave the usage text intact too.
  require(flags.usage().starts_with("Usage of waygate:\n  -port string\n"), "usage screen");
  return 0;
}
