/*
 * Picks the address to connect to: a literal passes through, a name goes to resolver_ and yields
 * its first address.
 */
#include "dns/cached_dialer.hpp"

#include <fmt/format.h>

#include "base/ip_network.hpp"

namespace waygate::dns {

boost::asio::awaitable<Result<std::string>> CachedDialer::addressFor(std::string host,
                                                                     Deadline deadline) const {
  if (isIpLiteral(host)) {
    co_return host;
  }
  auto addresses = co_await resolver_->LookupHost(host, deadline);
  if (!addresses) {
    co_return Error{"dial tcp: " + addresses.error()};
  }
  // A successful answer can still be empty, and front() on an empty vector is undefined.
  if (addresses->empty()) {
    co_return Error{fmt::format("dial tcp: lookup {}: no such host", host)};
  }
  co_return addresses->front();
}

}  // namespace waygate::dns
