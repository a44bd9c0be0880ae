#include "support/test_router.hpp"

#include "http/health.hpp"

namespace waygate::testing {

QuietRouteListing::QuietRouteListing()
    : previous_(http::verbose() ? http::Mode::debug : http::Mode::release) {
  http::setMode(http::Mode::release);
}

QuietRouteListing::~QuietRouteListing() {
  http::setMode(previous_);
}

http::Router routerWith(std::vector<TestRoute> routes) {
  QuietRouteListing quiet;
  http::Router router;
  router.get("/md5/", "health", http::handleHealth);
  for (TestRoute& route : routes) {
    router.get(route.pattern, std::move(route.name), std::move(route.handler));
  }
  return router;
}

}  // namespace waygate::testing
