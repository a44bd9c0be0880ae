#include "client/upstream_route.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <iterator>

#include "client/request_url.hpp"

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
    // "scheme://host:port", as joinHostPort writes the authority, without a text in between.
    const auto into = std::back_inserter(route.key);
    const std::string_view scheme = url.scheme();
    if (route.host.find(':') == std::string::npos) {
      fmt::format_to(into, FMT_COMPILE("{}://{}:{}{}"), scheme, route.host, route.port, checked);
    } else {
      fmt::format_to(into, FMT_COMPILE("{}://[{}]:{}{}"), scheme, route.host, route.port, checked);
    }
  }
  if (checkEgress) {
    route.egress = proxy ? nullptr : &transport.egress;
  }
  return route;
}

}  // namespace waygate::client
