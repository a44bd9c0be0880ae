// The outbound client as the service builds it. `main` calls InitClient once, after the command
// line is read; the client it returns is shared by every route and every worker loop, and never
// rebuilt.
#pragma once

#include <memory>

#include "client/http_client.hpp"
#include "service/config.hpp"

namespace waygate::service {

// The resolver (fixed DNS server of `config`), the cached dialing over the process-wide DNSCache,
// and the client with the configured upstream proxy, egress policy and time-out.
std::shared_ptr<const client::HttpClient> InitClient(const Config& config);

}  // namespace waygate::service
