// Streams one URL through the proxy client (production settings: bounded buffer, pause and
// resume, 10-second deadline) and prints the best throughput of several runs. Driven by
// client_throughput.sh, which compares it with the curl command line on the same file.
//
//   client_throughput <url> [runs]
#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/http_client.hpp"
#include "client/proxy_client.hpp"
#include "dns/cached_resolver.hpp"
#include "dns/dns_resolver.hpp"

namespace {

namespace asio = boost::asio;
using namespace waygate;

struct Run {
  std::uint64_t bytes = 0;
  double seconds = 0;
  std::string error;
};

asio::awaitable<Run> streamOnce(const client::HttpClient& http, std::string url) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  client::UpstreamRequest request;
  request.url = std::move(url);
  auto response = co_await http.send(std::move(request));
  if (!response) {
    run.error = response.error();
    co_return run;
  }
  while (true) {
    auto chunk = co_await response->body->next();
    if (!chunk) {
      run.error = chunk.error();
      break;
    }
    if (chunk->empty()) {
      break;
    }
    run.bytes += chunk->size();
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  co_return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <url> [runs]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  // The target is an IP literal: the resolver is wired as in production but never asked.
  dns::DnsSettings settings;
  settings.server = "127.0.0.1:53";
  auto resolver = std::make_shared<const dns::CachedResolver>(dns::DNSCache::shared(),
                                                              dns::createDNSResolver(settings));
  const client::HttpClient http(client::createBaseTransport(dns::CachedDialer(resolver)));

  asio::io_context io;
  std::vector<double> rates;
  for (int i = 0; i < runs; ++i) {
    Run run;
    // Stopped once the run is done: the loop keeps a timer for closing idle connections.
    asio::co_spawn(io, streamOnce(http, url), [&](std::exception_ptr, Run done) {
      run = done;
      io.stop();
    });
    io.restart();
    io.run();
    if (!run.error.empty()) {
      std::fprintf(stderr, "run %d failed: %s\n", i + 1, run.error.c_str());
      return 1;
    }
    rates.push_back(static_cast<double>(run.bytes) / run.seconds);
    std::fprintf(stderr, "client run %d: %.1f MiB in %.3f s\n", i + 1,
                 static_cast<double>(run.bytes) / (1 << 20), run.seconds);
  }
  // The best run, in bytes per second, on standard output for the script.
  std::printf("%.0f\n", *std::max_element(rates.begin(), rates.end()));
  return 0;
}
