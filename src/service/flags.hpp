// Command-line flags in the common single-dash style: -name value, -name=value, or with two
// dashes. Parsing stops at the first argument that is not a flag, or after a lone "--".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace waygate::service {

class FlagSet {
 public:
  explicit FlagSet(std::string programName) : programName_(std::move(programName)) {}

  // Declares a flag taking a text value; `target` receives the default now and the value later.
  void define(std::string name, std::string defaultValue, std::string usage, std::string* target);

  enum class Outcome { parsed, help, error };
  struct Parsed {
    Outcome outcome = Outcome::parsed;
    std::string error;              // with Outcome::error: the one-line reason
    std::vector<std::string> rest;  // the arguments after the flags
  };
  Parsed parse(std::span<const std::string> args);

  // The usage screen: "Usage of <program>:" and one entry per flag, sorted by name.
  std::string usage() const;

 private:
  struct Flag {
    std::string name;
    std::string defaultValue;
    std::string usage;
    std::string* target;
  };
  Flag* find(std::string_view name);

  std::string programName_;
  std::vector<Flag> flags_;
};

}  // namespace waygate::service
