#include "client/route_memo.hpp"

namespace waygate::client {

std::shared_ptr<const UpstreamRoute> RouteMemo::routeOf(const boost::urls::url& url,
                                                        bool checkEgress) {
  // (A URL with credentials is not remembered: the memo would keep them. Nor is an origin longer
  // than any host name makes one: a client could make the memo hold its longest URLs.)
  const std::string_view origin = url.encoded_origin();
  if (origin.empty() || origin.size() > kLongestOrigin || url.has_userinfo()) {
    return std::make_shared<const UpstreamRoute>(client::routeOf(url, transport_, checkEgress));
  }
  Routes& routes = checkEgress ? checked_ : unchecked_;
  if (const auto found = routes.find(origin); found != routes.end()) {
    return found->second;
  }
  if (routes.size() >= kCapacity) {
    routes.clear();
  }
  auto route = std::make_shared<const UpstreamRoute>(client::routeOf(url, transport_, checkEgress));
  routes.emplace(std::string(origin), route);
  return route;
}

}  // namespace waygate::client
