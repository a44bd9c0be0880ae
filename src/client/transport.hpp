// The connection settings of the proxy client: pool, time-outs, TLS and the upstream proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "client/cached_dialer.hpp"
#include "client/upstream_proxy.hpp"

namespace waygate::client {

struct Transport {
  explicit Transport(CachedDialer dialer) : dial(std::move(dialer)) {}

  // Where each connection goes (host names through the DNSCache).
  CachedDialer dial;
  // The upstream proxy, when one is set; every request goes through it, local targets included.
  std::optional<UpstreamProxy> proxy;
  // Set when the proxy setting named no usable proxy: every request fails with it.
  std::string proxyError;

  // PEM certificates trusted for TLS instead of the system store: the system bundle plus the
  // configured CA file. Null: the system store alone.
  std::shared_ptr<const std::string> trustedCertificates;

  long maxConnectionsPerHost = 300;  // dialing, in use or idle; more requests wait
  long maxIdleConnections = 1024;    // per worker loop
  std::chrono::seconds idleTimeout{30};
  std::chrono::seconds expectContinueTimeout{5};
  std::chrono::seconds keepAliveIdle{15};
  std::chrono::seconds keepAliveInterval{15};
  int keepAliveProbes = 9;
  // libcurl's receive buffer; larger than the 16 KiB default for throughput.
  long receiveBufferSize = 100L * 1024;
  // Response bytes held per transfer before the transfer pauses (per half of its buffer).
  std::size_t bodyBufferSize = std::size_t{256} * 1024;
  std::string defaultUserAgent = "waygate/" WAYGATE_VERSION;
};

}  // namespace waygate::client
