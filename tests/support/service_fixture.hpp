// The whole service in-process: the production route table on the real server, its outbound
// client pointed at a fake DNS server and a fake preview host on loopback, program log captured.
// The web proxy may reach loopback (127.0.0.0/8 and ::1), where the fakes are.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_dns_server.hpp"
#include "fakes/fake_http_server.hpp"
#include "service/service_state.hpp"
#include "support/test_server.hpp"

namespace waygate::testing {

class ServiceFixture {
 public:
  // `proxyUrl`: the upstream proxy of every outbound request, as -proxy gives it.
  explicit ServiceFixture(std::string proxyUrl = "");
  // `configure` changes the configuration (filled with the fakes) before anything is built.
  explicit ServiceFixture(const std::function<void(service::Config&)>& configure);
  ~ServiceFixture();

  fakes::FakeDnsServer dns;
  fakes::FakeHttpServer preview;
  service::ServiceState state;
  std::unique_ptr<TestServer> server;

  unsigned short port() const { return server->port(); }
  // The messages of the program log so far (without time and source position).
  std::vector<std::string> logMessages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

}  // namespace waygate::testing
