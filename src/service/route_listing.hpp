// What debug mode prints about the route table at start-up: two warnings, then one line per route
// in the order of registration ("GET    /md5/                     --> name (3 handlers)").
#pragma once

#include "http/router.hpp"

namespace waygate::service {

void listRoutes(const http::Router& router);

}  // namespace waygate::service
