// Everything the service needs to know about the world outside it. `main` fills it with the
// production endpoints, the environment (readEnvironment) and the command line; tests fill it with
// fakes on loopback.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/ip_network.hpp"
#include "http/mode.hpp"
#include "redis/redis_endpoint.hpp"

namespace waygate::service {

struct Config {
  // Whether the start-up lines and warnings are printed.
  http::Mode mode = http::Mode::debug;
  // Listening port, as given on the command line (not checked before listening).
  std::string port = "9999";
  // Upstream proxy for every outbound request; empty means direct connections.
  std::string proxyUrl;
  // "ip:port" of the one DNS server that every outbound name lookup is sent to.
  std::string dnsServer;
  // "scheme://host[:port]" of the messenger's public channel preview pages.
  std::string previewBaseUrl;
  // Extra trusted CA certificates (PEM file) for outbound TLS; empty means the system store only.
  std::string caFile;
  // Worker event loops; 0 means one per core.
  unsigned workers = 0;
  // Whether each worker's thread keeps to one CPU.
  bool pinWorkers = false;
  // How long a fetched channel page is kept for later searches; 0 keeps none.
  std::chrono::milliseconds searchCacheTtl{0};
  // The Redis server that keeps the pages for every replica; none keeps them in this process's
  // memory.
  std::optional<redis::RedisEndpoint> redis;
  // "ip:port" of a DNS server that the Redis host name is looked up on; empty means the servers
  // of the system's resolver configuration (never the outbound DNS server above).
  std::string redisDnsServer;
  // "host:port" of the listener that serves GET /metrics; empty means none.
  std::string metricsAddress;
  // Put before every entry of a rewritten playlist (a path or an http(s) URL ending in "/"), so
  // that a player fetches them through this proxy; empty leaves the origin's URLs.
  std::string playlistPrefix;
  // Networks the web proxy may reach besides publicly routable addresses; with
  // `allowAllTargets`, it reaches every address.
  std::vector<IpNetwork> allowedTargets;
  bool allowAllTargets = false;
  // The outbound client's time-out: of a whole request up to its answer's head (and of the whole
  // answer for the search and rewritten playlists), and of an upstream's silence while a body is
  // relayed.
  std::chrono::milliseconds outboundTimeout{10'000};

  // The production endpoints, fixed at build time.
  static Config production();
};

}  // namespace waygate::service
