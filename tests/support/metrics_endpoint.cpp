#include "support/metrics_endpoint.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/metrics_registry.hpp"
#include "support/process.hpp"

namespace waygate::testing {

namespace {

// Fetches the text as a scraper does (no proxy from the environment: loopback only), checks its
// content type and prints one line per sample: the sample, its value and its family's type,
// tab-separated. The parser raises on anything the text format does not allow.
constexpr const char* kScraper = R"(
import sys, urllib.request
from prometheus_client.parser import text_string_to_metric_families
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
with opener.open("http://127.0.0.1:%s/metrics" % sys.argv[1], timeout=10) as answer:
    kind = answer.headers["Content-Type"]
    text = answer.read().decode("utf-8")
if kind != "text/plain; version=0.0.4; charset=utf-8":
    sys.exit("unexpected Content-Type: %s" % kind)
for family in text_string_to_metric_families(text):
    print("family\t%s\t%s" % (family.name, family.type))
    for sample in family.samples:
        labels = ",".join('%s="%s"' % item for item in sorted(sample.labels.items()))
        name = "%s{%s}" % (sample.name, labels) if labels else sample.name
        print("sample\t%s\t%r" % (name, sample.value))
)";

}  // namespace

double MetricSamples::operator[](const std::string& sample) const {
  const auto found = values.find(sample);
  return found == values.end() ? 0 : found->second;
}

MetricsEndpoint::MetricsEndpoint()
    : listener_(loop_.context(), [] { return metrics::Registry::shared().render(); }) {
  auto listening = listener_.listen("127.0.0.1:0");
  EXPECT_TRUE(listening.ok()) << listening.error();
  listener_.start();
}

MetricsEndpoint::~MetricsEndpoint() {
  loop_.stop();  // before the listener goes
}

MetricSamples MetricsEndpoint::scrape() const {
  auto result = runProcess({WAYGATE_PYTHON, "-c", kScraper, std::to_string(port())});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  MetricSamples samples;
  if (result.exitStatus != 0) {
    return samples;
  }
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find('\t');
    const auto second = line.find('\t', first + 1);
    const std::string name = line.substr(first + 1, second - first - 1);
    const std::string rest = line.substr(second + 1);
    if (line.starts_with("family\t")) {
      samples.types[name] = rest;
    } else {
      samples.values[name] = std::stod(rest);
    }
  }
  return samples;
}

}  // namespace waygate::testing
