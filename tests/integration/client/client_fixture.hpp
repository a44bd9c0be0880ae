// A proxy client wired to fakes: its DNS server is a FakeDnsServer, its DNSCache has a clock the
// test moves, and its resolver configuration is a file of the test's own (one nameserver line,
// which every query is redirected from).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/error_text.hpp"
#include "client/http_client.hpp"
#include "client/proxy_client.hpp"
#include "dns/cached_resolver.hpp"
#include "dns/dns_cache.hpp"
#include "dns/dns_resolver.hpp"
#include "fakes/fake_dns_server.hpp"
#include "fakes/run_awaitable.hpp"

namespace waygate::client {

// A whole answer, body read.
struct Fetched {
  int status = 0;
  std::string statusText;
  HeaderMap headers;
  std::string finalUrl;
  std::string body;
};

class ClientFixture : public testing::Test {
 protected:
  ClientFixture() : cache_([this] { return now_; }) {
    // Test processes run side by side: the name must be this process's own, not only this
    // fixture's (addresses repeat from one process to the next).
    resolvConf_ = std::filesystem::temp_directory_path() /
                  ("waygate-resolv-" + std::to_string(::getpid()) + "-" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    writeResolvConf("nameserver 192.0.2.53\n");
  }
  ~ClientFixture() override { std::filesystem::remove(resolvConf_); }

  // The resolver configuration the next client follows (its nameservers are redirected).
  void writeResolvConf(const std::string& text) { std::ofstream(resolvConf_) << text; }

  dns::DnsSettings dnsSettings() const {
    dns::DnsSettings settings;
    settings.server = dns_.address();
    settings.resolvConf = resolvConf_.string();
    settings.options = dns::ResolverOptions{std::chrono::milliseconds(500), 1};
    return settings;
  }

  dns::CachedDialer dialer() {
    return dns::CachedDialer(
        std::make_shared<const dns::CachedResolver>(cache_, dns::createDNSResolver(dnsSettings())));
  }

  // A client with the production settings except for the time-out and the extra CA file.
  HttpClient client(std::chrono::milliseconds timeout = HttpClient::kTimeout,
                    const std::string& caFile = "") {
    return HttpClient(createBaseTransport(dialer(), caFile), timeout);
  }

  HttpClient clientVia(const std::string& proxyUrl, const std::string& caFile = "") {
    Transport transport = createBaseTransport(dialer(), caFile);
    auto proxy = UpstreamProxy::parse(proxyUrl);
    EXPECT_TRUE(proxy.ok() && proxy->has_value()) << proxyUrl;
    transport.proxy = proxy.ok() ? *proxy : std::nullopt;
    return HttpClient(std::move(transport));
  }

  Result<Response> send(const HttpClient& client, UpstreamRequest request) {
    return fakes::runAwaitable(io_, client.send(std::move(request)));
  }

  Result<Fetched> fetch(const HttpClient& client, UpstreamRequest request) {
    auto exchange = [](const HttpClient& c,
                       UpstreamRequest r) -> boost::asio::awaitable<Result<Fetched>> {
      auto response = co_await c.send(std::move(r));
      if (!response) {
        co_return Error{response.error()};
      }
      Fetched fetched{
          response->status, response->statusText, response->headers, response->finalUrl, {}};
      auto body = co_await response->body->readAll(std::size_t{1} << 30);
      if (!body) {
        co_return Error{body.error()};
      }
      fetched.body = std::move(*body);
      co_return fetched;
    };
    return fakes::runAwaitable(io_, exchange(client, std::move(request)));
  }

  Result<Fetched> get(const HttpClient& client, const std::string& url) {
    UpstreamRequest request;
    request.url = url;
    return fetch(client, std::move(request));
  }

  boost::asio::io_context io_;
  fakes::FakeDnsServer dns_;
  dns::DNSCache::Clock::time_point now_ = dns::DNSCache::Clock::now();
  dns::DNSCache cache_;
  std::filesystem::path resolvConf_;
};

}  // namespace waygate::client
