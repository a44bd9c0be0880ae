// The test process's own metrics, served on 127.0.0.1 by a MetricsListener on a loop of its own,
// and read the way a Prometheus server reads them: each scrape is fetched and parsed by Python's
// prometheus_client (Debian's python3-prometheus-client).
#pragma once

#include <map>
#include <string>

#include "fakes/fake_loop.hpp"
#include "http/metrics_listener.hpp"

namespace waygate::testing {

// One scrape: every sample by name and labels, the labels in name order, as
// waygate_http_requests_total{route="/md5/",status="200"}, with its family's type.
struct MetricSamples {
  std::map<std::string, double> values;
  std::map<std::string, std::string> types;  // by family name

  // The sample's value; 0 for a series the text left out (one that never moved).
  double operator[](const std::string& sample) const;
};

class MetricsEndpoint {
 public:
  MetricsEndpoint();
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  unsigned short port() const { return listener_.port(); }
  // Fetches and parses /metrics; a text the parser refuses fails the test (with an empty result).
  MetricSamples scrape() const;

 private:
  fakes::FakeLoop loop_;
  http::MetricsListener listener_;
};

}  // namespace waygate::testing
