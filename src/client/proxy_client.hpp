// Building the process-wide proxy client. Start-up calls InitClient with the configuration (no
// upstream proxy yet), then SetProxyURL when the command line names one; afterwards the client is
// only read, from every worker loop.
#pragma once

#include <memory>
#include <string>

#include "client/cached_dialer.hpp"
#include "client/http_client.hpp"
#include "client/transport.hpp"
#include "shell/config.hpp"

namespace waygate::client {

// The connection settings over the given dialing; `caFile` (PEM) is trusted besides the system
// store when set.
Transport createBaseTransport(CachedDialer dial, const std::string& caFile = "");

// A client over createBaseTransport with the upstream proxy of the proxy URL setting (an
// unparsable setting means direct connections) and the 10-second overall time-out.
std::shared_ptr<const HttpClient> NewProxyHttpClient(CachedDialer dial,
                                                     const std::string& caFile = "");

// Builds the resolver (fixed DNS server of `config`), the cached dialing over the process-wide
// DNSCache, and the client; stores the client in the process-wide slot.
void InitClient(const Config& config);

// Stores the proxy URL setting, then rebuilds the client with the last InitClient configuration.
void SetProxyURL(std::string url);
const std::string& ProxyURL();

// The process-wide client (InitClient must have run).
const HttpClient& ProxyClient();

}  // namespace waygate::client
