// Routers for the in-process test servers.
#pragma once

#include <string>
#include <vector>

#include "http/router.hpp"

namespace waygate::testing {

struct TestRoute {
  std::string pattern;
  std::string name;
  http::Handler handler;
};

// The health route on "/md5/" and these GET routes.
http::Router routerWith(std::vector<TestRoute> routes);

}  // namespace waygate::testing
