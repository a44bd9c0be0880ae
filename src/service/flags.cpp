/*
 * Keeps a list of text flags, each tied to a string owned by the caller, and fills those strings
 * from the command line. Flags must be defined before parsing, and their targets must outlive it,
 * since values are written straight through the stored pointers. Parsing walks the arguments once,
 * from left to right, so a repeated flag keeps its last value.
 */
#include "service/flags.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/quoted_string.hpp"

namespace waygate::service {

void FlagSet::define(std::string name, std::string defaultValue, std::string usage,
                     std::string* target) {
  *target = defaultValue;
  // The default was copied to the target first, because this line moves it away.
  flags_.push_back({std::move(name), std::move(defaultValue), std::move(usage), target});
}

// The pointer leads into the vector, so a later define may invalidate it.
FlagSet::Flag* FlagSet::find(std::string_view name) {
  auto it =
      std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == name; });
  return it == flags_.end() ? nullptr : &*it;
}

FlagSet::Parsed FlagSet::parse(std::span<const std::string> args) {
  Parsed parsed;
  size_t i = 0;
  auto fail = [&](std::string error) {
    parsed.outcome = Outcome::error;
    parsed.error = std::move(error);
    return parsed;
  };
  while (i < args.size()) {
    std::string_view arg = args[i];
    // A lone "-" is too short to be a flag and stays among the remaining arguments.
    if (arg.size() < 2 || arg[0] != '-') {
      break;
    }
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags and is consumed
        ++i;
        break;
      }
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(fmt::format("bad flag syntax: {}", arg));
    }
    ++i;
    bool hasValue = false;
    std::string_view value;
    // Splits at the first "=", so "-u=a=b" gives name "u" and value "a=b", and "-u=" gives an
    // empty value.
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    Flag* flag = find(name);
    if (flag == nullptr) {
      // Reached just for undefined names, so a program may define its own "h" or "help".
      if (name == "help" || name == "h") {
        parsed.outcome = Outcome::help;
        return parsed;
      }
      return fail(fmt::format("flag provided but not defined: -{}", name));
    }
    // The next argument is taken whatever it looks like, even with a leading dash.
    if (!hasValue) {
      if (i == args.size()) {
        return fail(fmt::format("flag needs an argument: -{}", name));
      }
      value = args[i++];
    }
    *flag->target = std::string(value);
  }
  parsed.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return parsed;
}

std::string FlagSet::usage() const {
  std::vector<const Flag*> sorted;
  for (const Flag& flag : flags_) {
    sorted.push_back(&flag);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out = fmt::format("Usage of {}:\n", programName_);
  for (const Flag* flag : sorted) {
    out += fmt::format("  -{} string\n    \t{}", flag->name, flag->usage);
    if (!flag->defaultValue.empty()) {
      out += fmt::format(" (default {})", quoteString(flag->defaultValue));
    }
    out += '\n';
  }
  return out;
}

}  // namespace waygate::service
