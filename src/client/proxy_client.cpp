/*
 * Builds the transport and the shared client over it, keeping a proxy setting's parse error in the
 * transport.
 */
#include "client/proxy_client.hpp"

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
    // The client is still created; its send() then fails with this text before any request goes
    // out.
    transport.proxyError = proxy.error();
  }
  return std::make_shared<const HttpClient>(std::move(transport), timeout);
}

}  // namespace waygate::client
