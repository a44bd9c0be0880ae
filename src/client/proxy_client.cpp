#include "client/proxy_client.hpp"

#include "dns/cached_resolver.hpp"
#include "dns/dns_resolver.hpp"

namespace waygate::client {

Transport createBaseTransport(dns::CachedDialer dial, const std::string& caFile) {
  Transport transport(std::move(dial));
  transport.caFile = caFile;
  return transport;
}

std::shared_ptr<const HttpClient> NewProxyHttpClient(Transport transport, std::string_view proxyUrl,
                                                     std::chrono::milliseconds timeout) {
  auto proxy = UpstreamProxy::parse(proxyUrl);
  if (proxy) {
    transport.proxy = std::move(*proxy);
  } else {
    transport.proxyError = proxy.error();
  }
  return std::make_shared<const HttpClient>(std::move(transport), timeout);
}

std::shared_ptr<const HttpClient> InitClient(const Config& config) {
  dns::DnsSettings settings;
  settings.server = config.dnsServer;
  auto resolver = dns::createDNSResolver(std::move(settings));
  auto cached =
      std::make_shared<const dns::CachedResolver>(dns::DNSCache::shared(), std::move(resolver));
  Transport transport = createBaseTransport(dns::CachedDialer(std::move(cached)), config.caFile);
  transport.egress = EgressPolicy(config.allowedTargets, config.allowAllTargets);
  return NewProxyHttpClient(std::move(transport), config.proxyUrl, config.outboundTimeout);
}

}  // namespace waygate::client
