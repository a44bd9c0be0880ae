// What the routes share, built once at start-up: the configuration and the outbound client.
#pragma once

#include <memory>

#include "client/http_client.hpp"
#include "shell/config.hpp"

namespace waygate {

struct ServiceState {
  Config config;
  std::shared_ptr<const client::HttpClient> client;
};

}  // namespace waygate
