/*
 * Builds a router with a health route on "/md5/" first, then the caller's routes in their given
 * order.
 */
#include "support/test_router.hpp"

#include "http/health.hpp"

namespace waygate::testing {

http::Router routerWith(std::vector<TestRoute> routes) {
  http::Router router;
  router.get("/md5/", "health", http::handleHealth);
  for (TestRoute& route : routes) {
    router.get(route.pattern, std::move(route.name), std::move(route.handler));
  }
  return router;
}

}  // namespace waygate::testing
