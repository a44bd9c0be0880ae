#include "client/proxy_client.hpp"

#include "client/cached_resolver.hpp"
#include "client/dns_resolver.hpp"

namespace waygate::client {

Transport createBaseTransport(CachedDialer dial, const std::string& caFile) {
  Transport transport(std::move(dial));
  transport.caFile = caFile;
  return transport;
}

std::shared_ptr<const HttpClient> NewProxyHttpClient(CachedDialer dial, std::string_view proxyUrl,
                                                     const std::string& caFile,
                                                     std::chrono::milliseconds timeout) {
  Transport transport = createBaseTransport(std::move(dial), caFile);
  auto proxy = UpstreamProxy::parse(proxyUrl);
  if (proxy) {
    transport.proxy = std::move(*proxy);
  } else {
    transport.proxyError = proxy.error();
  }
  return std::make_shared<const HttpClient>(std::move(transport), timeout);
}

std::shared_ptr<const HttpClient> InitClient(const Config& config) {
  DnsSettings dns;
  dns.server = config.dnsServer;
  auto resolver = createDNSResolver(std::move(dns));
  auto cached = std::make_shared<const CachedResolver>(DNSCache::shared(), std::move(resolver));
  return NewProxyHttpClient(CachedDialer(std::move(cached)), config.proxyUrl, config.caFile,
                            config.outboundTimeout);
}

}  // namespace waygate::client
