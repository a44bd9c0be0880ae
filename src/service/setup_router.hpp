// The service's route table.
#pragma once

#include "http/router.hpp"

namespace waygate::service {

struct ServiceState;

// The four routes, behind the access log and recovery:
//   GET /md5/                  health
//   GET /                      channel search
//   GET /api/proxy             web proxy entry page
//   GET /api/proxy/*proxyPath  web proxy forwarding
http::Router SetupRouter(const ServiceState& state);

}  // namespace waygate::service
