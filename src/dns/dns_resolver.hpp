// The stub resolver: looks host names up on the calling coroutine's worker loop, through that
// loop's c-ares channel, always asking the one fixed DNS server.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "dns/deadline.hpp"
#include "dns/dns_settings.hpp"

namespace waygate::dns {

class DnsResolver {
 public:
  virtual ~DnsResolver() = default;

  // The IPv4 and IPv6 addresses of the host as texts, or the lookup error naming the host.
  virtual boost::asio::awaitable<Result<std::vector<std::string>>> LookupHost(
      std::string host, Deadline deadline) const = 0;
};

std::shared_ptr<const DnsResolver> createDNSResolver(DnsSettings settings);

}  // namespace waygate::dns
