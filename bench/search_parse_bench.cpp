// How much the channel page parse adds to the HTML parse it is built on. Both run on the generated
// search page of sample_channel_page.hpp (about 150 KB). Prints the ratio of the whole per-page
// cost to gumbo's parse alone (target: at most 1.25).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gumbo.h>

#include <map>
#include <string>
#include <string_view>

#include "base/logger.hpp"
#include "sample_channel_page.hpp"
#include "search/channel_page_parser.hpp"

namespace {

const std::string& page() {
  static const std::string generated = waygate::bench::sampleChannelPage();
  return generated;
}

GumboOptions quietOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}

void gumboParse(benchmark::State& state, GumboOptions options) {
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&options, page().data(), page().size());
    benchmark::DoNotOptimize(output->document);
    gumbo_destroy_output(&options, output);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page().size()));
}

// Gumbo alone, with the options the service parses with (parse errors not recorded).
void BM_GumboParse(benchmark::State& state) {
  gumboParse(state, quietOptions());
}
BENCHMARK(BM_GumboParse);

// Gumbo alone with its default options, which record every parse error; for reference.
void BM_GumboParseRecordingErrors(benchmark::State& state) {
  gumboParse(state, kGumboDefaultOptions);
}
BENCHMARK(BM_GumboParseRecordingErrors);

void BM_ParseChannelPage(benchmark::State& state) {
  waygate::setLogSink([](std::string_view) {});
  std::size_t resultSize = 0;
  for (auto _ : state) {
    auto result = waygate::search::parseChannelPage(page(), "films", "沙丘", true);
    resultSize = result.ok() ? result->size() : 0;
    benchmark::DoNotOptimize(result);
  }
  waygate::setLogSink({});
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page().size()));
  state.counters["page_bytes"] = static_cast<double>(page().size());
  state.counters["result_bytes"] = static_cast<double>(resultSize);
}
BENCHMARK(BM_ParseChannelPage);

// Reports as usual and keeps each benchmark's CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        cpuTimes_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio() const {
    auto gumbo = cpuTimes_.find("BM_GumboParse");
    auto whole = cpuTimes_.find("BM_ParseChannelPage");
    if (gumbo == cpuTimes_.end() || whole == cpuTimes_.end()) {
      return;
    }
    fmt::print(
        "page {} bytes; parseChannelPage / gumbo parse (CPU time) = {:.3f} (target <= 1.25)\n",
        page().size(), whole->second / gumbo->second);
  }

 private:
  std::map<std::string, double> cpuTimes_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio();
  benchmark::Shutdown();
  return 0;
}
