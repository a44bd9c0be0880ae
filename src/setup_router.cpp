#include "setup_router.hpp"

#include "http/health.hpp"
#include "http/mode.hpp"
#include "service_state.hpp"

namespace waygate {

http::Router SetupRouter(ServiceState& /*state*/) {
  http::debugPrint(
      "[WARNING] Creating a router with the access log and recovery already attached.");
  http::debugPrint(
      "[WARNING] Running in \"debug\" mode. Switch to \"release\" mode in production: export "
      "{}=release",
      http::kModeVariable);
  http::Router router;
  router.get("/md5/", "waygate::http::handleHealth", http::handleHealth);
  return router;
}

}  // namespace waygate
