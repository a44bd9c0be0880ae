/*
 * Prints the start-up warnings and the route table through the debug printer. The handler count is
 * a constant, not read from the router: the route's own handler plus the two steps around it.
 */
#include "service/route_listing.hpp"

#include "http/mode.hpp"
#include "service/mode_variable.hpp"

namespace waygate::service {
namespace {

// Every route runs behind the access log and the recovery step.
constexpr int kHandlersPerRoute = 3;

}  // namespace

void listRoutes(const http::Router& router) {
  http::debugPrint(
      "[WARNING] Creating a router with the access log and recovery already attached.");
  http::debugPrint(
      "[WARNING] Running in \"debug\" mode. Switch to \"release\" mode in production: export "
      "{}=release",
      kModeVariable);
  for (const http::Route& route : router.routes()) {
    // The widths are minimums: "GET" is padded to six columns, while "OPTIONS" takes seven and
    // shifts its line by one.
    http::debugPrint("{:<6} {:<25} --> {} ({} handlers)", route.method, route.pattern,
                     route.handlerName, kHandlersPerRoute);
  }
}

}  // namespace waygate::service
