// Name lookups through the process-wide DNSCache: a cached answer (even an empty one) is returned
// without asking; a miss asks the stub resolver and stores a success. Failures are never stored,
// and concurrent misses of one host are not merged (the last answer stored wins).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "dns/deadline.hpp"
#include "dns/dns_cache.hpp"
#include "dns/dns_resolver.hpp"

namespace waygate::dns {

class CachedResolver {
 public:
  CachedResolver(DNSCache& cache, std::shared_ptr<const DnsResolver> resolver)
      : cache_(cache), resolver_(std::move(resolver)) {}

  boost::asio::awaitable<Result<std::vector<std::string>>> LookupHost(std::string host,
                                                                      Deadline deadline) const;

 private:
  DNSCache& cache_;
  std::shared_ptr<const DnsResolver> resolver_;
};

}  // namespace waygate::dns
