/*
 * Builds the route table, binding the shared state to the handlers that need it. The name given
 * with each route is the text that the start-up listing prints.
 */
#include "service/setup_router.hpp"

#include "http/health.hpp"
#include "proxy/proxy_routes.hpp"
#include "search/search_handler.hpp"
#include "service/service_state.hpp"

namespace waygate::service {

http::Router SetupRouter(const ServiceState& state) {
  http::Router router;
  router.get("/md5/", "waygate::http::handleHealth", http::handleHealth);
  router.get("/", "waygate::search::HandleTgSearchRoute",
             [pages = state.pages](http::Context& context) {
               return search::HandleTgSearchRoute(context, *pages);
             });
  router.get("/api/proxy", "waygate::proxy::HandleProxy", proxy::HandleProxy);
  // The client is shared, while the prefix is a copy fixed when the router is built.
  router.get("/api/proxy/*proxyPath", "waygate::proxy::HandleProxyRequest",
             [client = state.client, prefix = state.config.playlistPrefix](http::Context& context) {
               return proxy::HandleProxyRequest(context, *client, prefix);
             });
  router.options("/api/proxy/*proxyPath", "waygate::proxy::HandleProxyPreflight",
                 proxy::HandleProxyPreflight);
  return router;
}

}  // namespace waygate::service
