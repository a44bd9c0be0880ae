#include "client/cached_resolver.hpp"

#include "client/client_metrics.hpp"

namespace waygate::client {

boost::asio::awaitable<Result<std::vector<std::string>>> CachedResolver::LookupHost(
    std::string host, Deadline deadline) const {
  if (auto [addresses, found] = cache_.Get(host); found) {
    countDnsCacheLookup(true);
    co_return std::move(addresses);
  }
  countDnsCacheLookup(false);
  auto answer = co_await resolver_->LookupHost(host, deadline);
  if (answer) {
    cache_.Set(host, *answer);
  }
  co_return answer;
}

}  // namespace waygate::client
