// Building a header map costs the same per field however many fields there are: a request head of
// thousands of short fields once cost time quadratic in their number and held a worker for
// seconds. Builds maps of N distinct names (the worst case for a search in order) and of N values
// under one name, for N from 4 to 16384, and prints the range of the time per field and the ratio
// of its largest to its smallest value (target: at most 4, allowing for caches at the large end;
// the build that searched in order gave about 230).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/header_map.hpp"

namespace {

// Short names in the letter case a client may send, as a parsed request head hands them over.
std::vector<std::string> distinctNames(std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(fmt::format("x-{}", i));
  }
  return names;
}

void build(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    waygate::HeaderMap headers;
    for (const std::string& name : names) {
      headers.add(name, "v");
    }
    benchmark::DoNotOptimize(headers);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
  state.counters["ns_per_field"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(names.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_DistinctNames(benchmark::State& state) {
  build(state, distinctNames(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DistinctNames)->RangeMultiplier(4)->Range(4, 16384);

void BM_OneNameRepeated(benchmark::State& state) {
  build(state, std::vector<std::string>(static_cast<std::size_t>(state.range(0)), "set-cookie"));
}
BENCHMARK(BM_OneNameRepeated)->RangeMultiplier(4)->Range(4, 16384);

// Reports as usual and keeps the CPU time per field of each run.
class LinearityReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        const double fields = static_cast<double>(std::stoll(run.run_name.args));
        perField_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime() / fields);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printSummary() const {
    for (const auto& [name, times] : perField_) {
      const auto [low, high] = std::minmax_element(times.begin(), times.end());
      fmt::print(
          "{}: {:.1f} to {:.1f} ns per field from 4 to 16384 fields; ratio {:.2f} "
          "(target <= 4)\n",
          name, *low, *high, *high / *low);
    }
  }

 private:
  std::map<std::string, std::vector<double>> perField_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  LinearityReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary();
  benchmark::Shutdown();
  return 0;
}
