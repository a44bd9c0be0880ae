// Where each outbound connection goes: an IP literal as it is, a host name to the first address
// of its cached answer (no other address is tried). A name is never resolved any other way: when
// the lookup fails, so does the connection, with that error.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "dns/cached_resolver.hpp"
#include "dns/deadline.hpp"

namespace waygate::dns {

class CachedDialer {
 public:
  explicit CachedDialer(std::shared_ptr<const CachedResolver> resolver)
      : resolver_(std::move(resolver)) {}

  // The address to connect to for `host`, or "dial tcp: lookup <host> on <server>: <cause>".
  boost::asio::awaitable<Result<std::string>> addressFor(std::string host, Deadline deadline) const;

 private:
  std::shared_ptr<const CachedResolver> resolver_;
};

}  // namespace waygate::dns
