// Where the stub resolver sends its queries and which configuration it follows.
#pragma once

#include <optional>
#include <string>

#include "dns/resolver_options.hpp"

namespace waygate::dns {

struct DnsSettings {
  // "ip:port" of the one server every query goes to, whatever the configuration names; empty:
  // the servers the configuration names, as the system's resolver asks them.
  std::string server;
  // Search list, ndots, options and nameserver lines (whose number sets the tries) come from here.
  std::string resolvConf = "/etc/resolv.conf";
  // Retry settings instead of the file's options (tests use short ones).
  std::optional<ResolverOptions> options;

  bool operator==(const DnsSettings&) const = default;
};

}  // namespace waygate::dns
