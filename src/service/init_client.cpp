/*
 * Assembles the outbound client from the inside out: resolver, cache in front of it, dialer,
 * transport, then the client itself. Each layer is moved into the next, so the order of the steps
 * is fixed.
 */
#include "service/init_client.hpp"

#include "client/proxy_client.hpp"
#include "dns/cached_resolver.hpp"
#include "dns/dns_resolver.hpp"
#include "service/target_allow_variable.hpp"

namespace waygate::service {

std::shared_ptr<const client::HttpClient> InitClient(const Config& config) {
  dns::DnsSettings settings;
  settings.server = config.dnsServer;
  auto resolver = dns::createDNSResolver(std::move(settings));
  auto cached =
      std::make_shared<const dns::CachedResolver>(dns::DNSCache::shared(), std::move(resolver));
  client::Transport transport =
      client::createBaseTransport(dns::CachedDialer(std::move(cached)), config.caFile);
  // Must be set before the transport is moved into the client below.
  transport.egress =
      client::EgressPolicy(config.allowedTargets, config.allowAllTargets, kTargetAllowVariable);
  return client::NewProxyHttpClient(std::move(transport), config.proxyUrl, config.outboundTimeout);
}

}  // namespace waygate::service
