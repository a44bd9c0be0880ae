#include "client/proxy_client.hpp"

#include <fstream>
#include <sstream>

#include "client/cached_resolver.hpp"
#include "client/curl_easy.hpp"
#include "client/dns_resolver.hpp"
#include "shell/logger.hpp"

namespace waygate::client {
namespace {

bool readFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

// libcurl's built-in CA bundle path (the system store).
std::string systemBundlePath() {
  CurlEasy easy;
  char* path = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path);
  return path != nullptr ? path : "";
}

// The system bundle followed by the extra CA file: libcurl trusts a PEM blob instead of its
// bundle, so both go into one.
std::shared_ptr<const std::string> trustedCertificates(const std::string& caFile) {
  if (caFile.empty()) {
    return nullptr;
  }
  std::string extra;
  if (!readFile(caFile, extra)) {
    logLine("无法读取 CA 证书文件 {}，只信任系统证书", caFile);
    return nullptr;
  }
  std::string bundle;
  if (!readFile(systemBundlePath(), bundle)) {
    bundle.clear();
  }
  if (!bundle.empty() && bundle.back() != '\n') {
    bundle.push_back('\n');
  }
  return std::make_shared<const std::string>(bundle + extra);
}

}  // namespace

Transport createBaseTransport(CachedDialer dial, const std::string& caFile) {
  Transport transport(std::move(dial));
  transport.trustedCertificates = trustedCertificates(caFile);
  return transport;
}

std::shared_ptr<const HttpClient> NewProxyHttpClient(CachedDialer dial, std::string_view proxyUrl,
                                                     const std::string& caFile) {
  Transport transport = createBaseTransport(std::move(dial), caFile);
  auto proxy = UpstreamProxy::parse(proxyUrl);
  if (proxy) {
    transport.proxy = std::move(*proxy);
  } else {
    transport.proxyError = proxy.error();
  }
  return std::make_shared<const HttpClient>(std::move(transport));
}

std::shared_ptr<const HttpClient> InitClient(const Config& config) {
  DnsSettings dns;
  dns.server = config.dnsServer;
  auto resolver = createDNSResolver(std::move(dns));
  auto cached = std::make_shared<const CachedResolver>(DNSCache::shared(), std::move(resolver));
  return NewProxyHttpClient(CachedDialer(std::move(cached)), config.proxyUrl, config.caFile);
}

}  // namespace waygate::client
