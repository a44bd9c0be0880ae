// The routes of the hops that one client's calls on one loop made lately, by origin (scheme and
// authority) and by whether the egress check applies: a hop to an origin seen before finds its
// route, pool key included, without building it again. A route handed out stays valid for as long
// as its holder keeps it, also when the memo forgets it. The memo holds at most kCapacity routes
// of each kind, none of an origin longer than kLongestOrigin, and starts over when it would hold
// more.
#pragma once

#include <boost/url/url.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/transport.hpp"
#include "client/upstream_route.hpp"

namespace waygate::client {

class RouteMemo {
 public:
  static constexpr std::size_t kCapacity = 256;
  // The longest origin remembered: "https://", a host name of 253 bytes, a port.
  static constexpr std::size_t kLongestOrigin = 8 + 253 + 6;

  // `transport` outlives the memo.
  explicit RouteMemo(const Transport& transport) : transport_(transport) {}

  // The route of a hop to `url` (see routeOf).
  std::shared_ptr<const UpstreamRoute> routeOf(const boost::urls::url& url, bool checkEgress);

 private:
  struct OriginHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view origin) const {
      return std::hash<std::string_view>{}(origin);
    }
  };
  using Routes = std::unordered_map<std::string, std::shared_ptr<const UpstreamRoute>, OriginHash,
                                    std::equal_to<>>;

  const Transport& transport_;
  Routes checked_;    // hops that must pass the egress policy
  Routes unchecked_;  // the others
};

}  // namespace waygate::client
