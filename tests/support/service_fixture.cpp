/*
 * Assembles the service under test around fakes on loopback. The log sink goes in first, so
 * messages logged while the state opens are captured too; then the configuration is filled, handed
 * to the caller, and opened into the state that the routes are built on. Teardown drops the server
 * before the sink.
 */
#include "support/service_fixture.hpp"

#include "base/logger.hpp"
#include "fakes/test_certificates.hpp"
#include "service/setup_router.hpp"

namespace waygate::testing {

ServiceFixture::ServiceFixture(std::string proxyUrl)
    : ServiceFixture(
          [&proxyUrl](service::Config& config) { config.proxyUrl = std::move(proxyUrl); }) {}

ServiceFixture::ServiceFixture(const std::function<void(service::Config&)>& configure) {
  setLogSink([this](std::string_view line) {
    // "YYYY/MM/DD HH:MM:SS file.cpp:LINE: message\n"
    auto position = line.find(' ', line.find(' ') + 1);
    // For a line ending in "a.cpp:7: up\n" this finds the separator after 7; the 3 taken off below
    // is that separator and the newline.
    auto message = line.find(": ", position);
    std::lock_guard lock(mutex_);
    log_.emplace_back(line.substr(message + 2, line.size() - message - 3));
  });
  state.config.dnsServer = dns.address();
  state.config.redisDnsServer = dns.address();
  state.config.previewBaseUrl = preview.url("");
  state.config.caFile = fakes::TestCertificates::authority().caFile();
  // The fakes listen on loopback, which the web proxy refuses to reach by default.
  state.config.allowedTargets = {*IpNetwork::parse("127.0.0.0/8"), *IpNetwork::parse("::1/128")};
  configure(state.config);
  state = service::openServiceState(std::move(state.config));
  server = std::make_unique<TestServer>(service::SetupRouter(state));
}

ServiceFixture::~ServiceFixture() {
  server.reset();
  setLogSink({});
}

std::vector<std::string> ServiceFixture::logMessages() const {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace waygate::testing
