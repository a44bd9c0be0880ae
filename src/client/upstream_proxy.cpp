/*
 * Turns the proxy setting into scheme, host, port and credentials, and prints it back without the
 * credentials. Parsing yields a proxy, no proxy, or an error.
 */
#include "client/upstream_proxy.hpp"

#include <fmt/format.h>

#include "base/quoted_string.hpp"
#include "base/url_redaction.hpp"
#include "client/request_url.hpp"

namespace waygate::client {
namespace {

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http") {
    return 80;
  }
  if (scheme == "https") {
    return 443;
  }
  if (scheme == "socks5" || scheme == "socks5h") {
    return 1080;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<UpstreamProxy>> UpstreamProxy::parse(std::string_view setting) {
  if (setting.empty()) {
    return std::optional<UpstreamProxy>();
  }
  auto url = parseUrl(setting);
  if (!url) {
    return std::optional<UpstreamProxy>();
  }
  // Doubles as the check for supported schemes: without a default the setting is refused, even if
  // it names a port.
  auto port = defaultPort(url->scheme());
  if (!port) {
    return Error{fmt::format("unsupported proxy scheme {}", quoteString(url->scheme()))};
  }
  if (url->encoded_host().empty()) {
    return Error{
        fmt::format("proxy URL {} names no host", quoteString(redactUrlPassword(setting)))};
  }
  UpstreamProxy proxy;
  proxy.scheme = url->scheme();
  proxy.host = hostOf(*url);
  proxy.port = url->has_port() && !url->port().empty() ? url->port_number() : *port;
  if (proxy.port == 0) {
    return Error{
        fmt::format("invalid port in proxy URL {}", quoteString(redactUrlPassword(setting)))};
  }
  proxy.hasCredentials = url->has_userinfo();
  proxy.user = url->user();
  proxy.password = url->password();
  return std::optional<UpstreamProxy>(std::move(proxy));
}

std::string UpstreamProxy::address() const {
  if (host.find(':') != std::string::npos) {
    return fmt::format("{}://[{}]:{}", scheme, host, port);
  }
  return fmt::format("{}://{}:{}", scheme, host, port);
}

}  // namespace waygate::client
