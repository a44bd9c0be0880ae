// The connection settings of the outbound client: dialing, the upstream proxy, TLS trust, the
// pool's limits and the time-outs of each step.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "client/egress_policy.hpp"
#include "client/upstream_proxy.hpp"
#include "dns/cached_dialer.hpp"

namespace waygate::client {

struct Transport {
  explicit Transport(dns::CachedDialer dialer) : dial(std::move(dialer)) {}

  // Where each connection goes (host names through the DNSCache).
  dns::CachedDialer dial;
  // The addresses that requests asking for the check (UpstreamRequest::checkEgress) may be sent to.
  EgressPolicy egress;
  // The upstream proxy, when one is set; every request goes through it, local targets included.
  std::optional<UpstreamProxy> proxy;
  // Set when the proxy setting named no usable proxy: every request fails with it.
  std::string proxyError;
  // PEM certificates trusted for TLS besides the system store; empty for the system store alone.
  std::string caFile;

  std::size_t maxConnectionsPerHost = 300;  // dialing, in use or idle; more requests wait
  std::size_t maxIdlePerHost = 300;
  std::chrono::milliseconds idleTimeout{30'000};
  std::chrono::milliseconds expectContinueTimeout{5'000};
  std::chrono::milliseconds tlsHandshakeTimeout{10'000};
  std::chrono::milliseconds proxyConnectTimeout{60'000};  // for the proxy's answer to CONNECT
  // Bytes read from a connection at a time; a body is relayed through a buffer of this size.
  std::size_t readChunk = std::size_t{64} * 1024;
  std::size_t maxResponseHeadBytes = std::size_t{256} * 1024;
  std::size_t maxResponseFields = 1000;
  std::string defaultUserAgent = "waygate/" WAYGATE_VERSION;
};

}  // namespace waygate::client
