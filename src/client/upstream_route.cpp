#include "client/upstream_route.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include "client/request_url.hpp"
#include "dns/dial.hpp"

namespace waygate::client {

UpstreamRoute routeOf(const boost::urls::url& url, const Transport& transport, bool checkEgress) {
  UpstreamRoute route;
  route.host = hostOf(url);
  route.port = portOf(url);
  route.https = url.scheme() == "https";
  const auto& proxy = transport.proxy;
  // A connection dialled without the egress check never carries a request that needs it.
  const std::string_view checked = checkEgress ? " checked" : "";
  if (proxy && !proxy->isSocks() && !route.https) {
    route.absoluteForm = true;
    route.key = fmt::format(FMT_COMPILE("proxy {}{}"), proxy->address(), checked);
  } else {
    route.key = fmt::format(FMT_COMPILE("{}://{}{}"), std::string_view(url.scheme()),
                            dns::joinHostPort(route.host, route.port), checked);
  }
  if (checkEgress) {
    route.egress = proxy ? nullptr : &transport.egress;
  }
  return route;
}

}  // namespace waygate::client
