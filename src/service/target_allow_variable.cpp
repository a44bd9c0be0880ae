#include "service/target_allow_variable.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/quoted_string.hpp"

namespace waygate::service {

namespace {

constexpr std::string_view kAll = "all";

std::string_view trimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

Result<std::vector<IpNetwork>> parseNetworks(std::string_view text) {
  std::vector<IpNetwork> networks;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view entry = trimSpaces(text.substr(0, comma));
    if (entry.empty()) {
      return Error{"an empty entry"};
    }
    if (entry == kAll) {
      return Error{"\"all\" stands alone"};
    }
    auto network = IpNetwork::parse(entry);
    if (!network) {
      return Error{fmt::format("{}: {}", quoteString(entry), network.error())};
    }
    networks.push_back(*network);
    if (comma == std::string_view::npos) {
      return networks;
    }
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

Status readTargetAllowVariable(const char* value, Config& config) {
  config.allowedTargets.clear();
  config.allowAllTargets = false;
  const std::string_view text = trimSpaces(value == nullptr ? std::string_view() : value);
  if (text.empty()) {
    return success();
  }
  if (text == kAll) {
    config.allowAllTargets = true;
    return success();
  }
  auto networks = parseNetworks(text);
  if (!networks) {
    return Error{fmt::format(
        "invalid {} value {}: {} (comma-separated networks such as \"192.168.1.0/24,fd00::/8\", "
        "or \"all\")",
        kTargetAllowVariable, quoteString(value), networks.error())};
  }
  config.allowedTargets = std::move(*networks);
  return success();
}

}  // namespace waygate::service
