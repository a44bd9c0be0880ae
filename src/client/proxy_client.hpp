// Building the outbound client. `main` calls InitClient once, after the command line is read;
// the client it returns is shared by every route and every worker loop, and never rebuilt.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/http_client.hpp"
#include "client/transport.hpp"
#include "dns/cached_dialer.hpp"
#include "shell/config.hpp"

namespace waygate::client {

// The connection settings over the given dialing; `caFile` (PEM) is trusted besides the system
// store when set.
Transport createBaseTransport(dns::CachedDialer dial, const std::string& caFile = "");

// A client over `transport` through the upstream proxy `proxyUrl` (empty, or a setting that does
// not parse as a URL, means direct connections), with the overall time-out `timeout`.
std::shared_ptr<const HttpClient> NewProxyHttpClient(
    Transport transport, std::string_view proxyUrl,
    std::chrono::milliseconds timeout = HttpClient::kTimeout);

// The resolver (fixed DNS server of `config`), the cached dialing over the process-wide DNSCache,
// and the client with the configured upstream proxy, egress policy and time-out.
std::shared_ptr<const HttpClient> InitClient(const Config& config);

}  // namespace waygate::client
