// The upstream proxy named on the command line. http and https proxies get plain-HTTP targets as
// absolute-URI requests and HTTPS targets through CONNECT; socks5 and socks5h both hand the
// target's host name to the proxy. User name and password go along (Basic, or SOCKS5 user/pass).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::client {

struct UpstreamProxy {
  std::string scheme;  // "http", "https", "socks5" or "socks5h"
  std::string host;    // without brackets
  std::uint16_t port = 0;
  bool hasCredentials = false;
  std::string user;
  std::string password;

  // Nothing for an empty setting or one that does not parse as a URL (direct connections). A URL
  // that parses but names no usable proxy is an error that every request will report.
  static Result<std::optional<UpstreamProxy>> parse(std::string_view setting);

  bool isSocks() const { return scheme == "socks5" || scheme == "socks5h"; }
  // "scheme://host:port" (IPv6 in brackets), without credentials.
  std::string address() const;
};

}  // namespace waygate::client
