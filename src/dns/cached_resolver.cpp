/*
 * Answers from cache_ or else asks resolver_, counting each lookup as a hit or a miss.
 */
#include "dns/cached_resolver.hpp"

#include "dns/dns_metrics.hpp"

namespace waygate::dns {

boost::asio::awaitable<Result<std::vector<std::string>>> CachedResolver::LookupHost(
    std::string host, Deadline deadline) const {
  if (auto [addresses, found] = cache_.Get(host); found) {
    countDnsCacheLookup(true);
    co_return std::move(addresses);
  }
  countDnsCacheLookup(false);
  auto answer = co_await resolver_->LookupHost(host, deadline);
  if (answer) {
    // Set keeps at most kAddressesKept addresses, so the caller of a miss may see more than later
    // hits do.
    cache_.Set(host, *answer);
  }
  co_return answer;
}

}  // namespace waygate::dns
