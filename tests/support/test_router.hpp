// Routers for the in-process test servers. Registering a route lists it on standard output in the
// HTTP layer's debug mode, which the tests keep for everything else: these build routers quietly.
#pragma once

#include <string>
#include <vector>

#include "http/mode.hpp"
#include "http/router.hpp"

namespace waygate::testing {

// While it lives, the HTTP layer is in release mode; the mode it found comes back after.
class QuietRouteListing {
 public:
  QuietRouteListing();
  ~QuietRouteListing();
  QuietRouteListing(const QuietRouteListing&) = delete;
  QuietRouteListing& operator=(const QuietRouteListing&) = delete;

 private:
  http::Mode previous_;
};

struct TestRoute {
  std::string pattern;
  std::string name;
  http::Handler handler;
};

// The health route on "/md5/" and these GET routes.
http::Router routerWith(std::vector<TestRoute> routes);

}  // namespace waygate::testing
