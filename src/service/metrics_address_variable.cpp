/*
 * Checks the listener address as text and stores it in the configuration unchanged. Nothing is
 * resolved or opened here, so a host name such as "localhost:9100" is refused. The configuration
 * is written only once the whole text has passed.
 */
#include "service/metrics_address_variable.hpp"

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <string>

#include "base/quoted_string.hpp"

namespace waygate::service {

namespace {

Status checkAddress(std::string_view text) {
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:9100"
  // splits into "[::1]" and "9100".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return Error{"no port"};
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The end check refuses trailing characters, as in "91x", and the error code catches numbers too
  // large for the type.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number == 0 ||
      number > 65535) {
    return Error{"the port must be a number from 1 to 65535"};
  }
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) {
    host = host.substr(1, host.size() - 2);
  }
  // ":9100" passes here, while "[]:9100" goes on and fails as an address.
  if (host.empty() && !bracketed) {
    return success();
  }
  boost::system::error_code invalid;
  const auto address = boost::asio::ip::make_address(std::string(host), invalid);
  if (invalid || address.is_v6() != bracketed) {
    return Error{"the host must be empty or an IP address, an IPv6 address in brackets"};
  }
  return success();
}

}  // namespace

Status readMetricsAddressVariable(const char* value, Config& config) {
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty()) {
    config.metricsAddress.clear();
    return success();
  }
  if (auto checked = checkAddress(text); !checked) {
    return Error{
        fmt::format("invalid {} value {}: {} (host:port, such as \"127.0.0.1:9100\" or \":9100\")",
                    kMetricsAddressVariable, quoteString(text), checked.error())};
  }
  config.metricsAddress = std::string(text);
  return success();
}

}  // namespace waygate::service
