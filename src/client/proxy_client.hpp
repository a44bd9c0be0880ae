// Building the outbound client: its transport, and the client over it with an upstream proxy.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/http_client.hpp"
#include "client/transport.hpp"
#include "dns/cached_dialer.hpp"

namespace waygate::client {

// The connection settings over the given dialing; `caFile` (PEM) is trusted besides the system
// store when set.
Transport createBaseTransport(dns::CachedDialer dial, const std::string& caFile = "");

// A client over `transport` through the upstream proxy `proxyUrl` (empty, or a setting that does
// not parse as a URL, means direct connections), with the overall time-out `timeout`.
std::shared_ptr<const HttpClient> NewProxyHttpClient(
    Transport transport, std::string_view proxyUrl,
    std::chrono::milliseconds timeout = HttpClient::kTimeout);

}  // namespace waygate::client
