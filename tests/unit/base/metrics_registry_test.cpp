#include "base/metrics_registry.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/metric_counter.hpp"
#include "base/metric_gauge.hpp"
#include "base/metric_histogram.hpp"
#include "base/metrics_text.hpp"

namespace waygate::metrics {
namespace {

// Runs `work` on `threads` threads at once and joins them.
template <typename Work>
void onThreads(int threads, const Work& work) {
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&work, i] { work(i); });
  }
  for (auto& thread : running) {
    thread.join();
  }
}

TEST(MetricsRegistry, CountsOfEveryThreadAreSummedAndOutliveTheirThreads) {
  Registry registry(64);
  const Counter requests(registry, "requests_total", "Requests.", {{"kind", {"a", "b"}}});
  const Gauge open(registry, "open", "Open things.");
  onThreads(4, [&](int i) {
    for (int n = 0; n < 1000; ++n) {
      requests.add(static_cast<std::size_t>(i % 2));
    }
    open.add(i + 1);
  });
  // Down on other threads than the ones that went up: only the sum matters.
  onThreads(2, [&](int) { open.add(-3); });
  requests.add(1, 5);

  EXPECT_EQ(requests.value(0), 2000u);
  EXPECT_EQ(requests.value(1), 2005u);
  EXPECT_EQ(open.value(), 4);
  EXPECT_EQ(registry.render(),
            "# HELP open Open things.\n"
            "# TYPE open gauge\n"
            "open 4\n"
            "# HELP requests_total Requests.\n"
            "# TYPE requests_total counter\n"
            "requests_total{kind=\"a\"} 2000\n"
            "requests_total{kind=\"b\"} 2005\n");
  // Threads that ended handed their shards on: no more shards than threads ever ran at once
  // (four, plus this one).
  EXPECT_LE(registry.shardCount(), 5u);
  onThreads(4, [&](int) { requests.add(0); });
  EXPECT_LE(registry.shardCount(), 5u);
  EXPECT_EQ(requests.value(0), 2004u);
}

// A thread-local object made before the thread's first count is destroyed after the thread has
// handed its shard on; what it counts then is kept all the same, and takes no shard.
TEST(MetricsRegistry, CountsMadeWhileAThreadEndsAreKept) {
  Registry registry(8);
  const Counter closed(registry, "closed_total", "Closed.");
  struct CountsAtExit {
    const Counter* counter = nullptr;
    CountsAtExit() = default;
    CountsAtExit(const CountsAtExit&) = delete;
    CountsAtExit& operator=(const CountsAtExit&) = delete;
    ~CountsAtExit() {
      counter->add(0, 10);
      counter->add(0, 100);
    }
  };
  onThreads(3, [&](int) {
    thread_local CountsAtExit atExit;
    atExit.counter = &closed;
    closed.add();
  });
  EXPECT_EQ(closed.value(), 333u);
  EXPECT_LE(registry.shardCount(), 3u);
  EXPECT_NE(registry.render().find("closed_total 333\n"), std::string::npos);
}

TEST(MetricsRegistry, CountsAreDroppedUntilCountingIsEnabled) {
  Registry registry(8, /*counting=*/false);
  const Counter requests(registry, "requests_total", "Requests.");
  const Gauge open(registry, "open", "Open.");
  requests.add(0, 5);
  open.increment();
  EXPECT_EQ(requests.value(), 0u);
  EXPECT_EQ(registry.shardCount(), 0u);  // nothing was taken for the counts dropped
  registry.enable();
  requests.add(0, 2);
  open.increment();
  EXPECT_EQ(requests.value(), 2u);
  EXPECT_EQ(open.value(), 1);
}

TEST(MetricsRegistry, GaugesGoBelowZeroOnAShardAndRenderSigned) {
  Registry registry(8);
  const Gauge level(registry, "level", "Level.", {{"side", {"l", "r"}}});
  level.add(-2, 1);
  EXPECT_EQ(level.value(1), -2);
  EXPECT_NE(registry.render().find("level{side=\"r\"} -2\n"), std::string::npos);
}

TEST(MetricsRegistry, HistogramBucketsAreCumulativeWithSumAndCount) {
  Registry registry(64);
  // Nanoseconds shown as seconds: bounds of 1 ms and 10 ms.
  const Histogram latency(registry, "latency_seconds", "Latency.", {1'000'000, 10'000'000}, 1e9,
                          {{"route", {"/x", "/y"}}}, /*sparse=*/true);
  for (std::uint64_t value :
       {500'000ull, 1'000'000ull, 1'000'001ull, 10'000'000ull, 2'000'000'000ull}) {
    latency.observe(value, 1);
  }
  EXPECT_EQ(latency.bucketCount(0, 1), 2u);  // a value on a bound belongs to that bucket
  EXPECT_EQ(latency.bucketCount(1, 1), 2u);
  EXPECT_EQ(latency.bucketCount(2, 1), 1u);
  // The route never observed is left out.
  EXPECT_EQ(registry.render(),
            "# HELP latency_seconds Latency.\n"
            "# TYPE latency_seconds histogram\n"
            "latency_seconds_bucket{route=\"/y\",le=\"0.001\"} 2\n"
            "latency_seconds_bucket{route=\"/y\",le=\"0.01\"} 4\n"
            "latency_seconds_bucket{route=\"/y\",le=\"+Inf\"} 5\n"
            "latency_seconds_sum{route=\"/y\"} 2.012500001\n"
            "latency_seconds_count{route=\"/y\"} 5\n");
}

TEST(MetricsRegistry, SparseFamiliesLeaveOutSeriesAtZeroAndOthersShowThem) {
  Registry registry(16);
  const Counter dense(registry, "dense_total", "Dense.", {{"k", {"a", "b"}}});
  const Counter sparse(registry, "sparse_total", "Sparse.", {{"k", {"a", "b"}}}, true);
  sparse.add(1);
  const std::string text = registry.render();
  EXPECT_NE(text.find("dense_total{k=\"a\"} 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("dense_total{k=\"b\"} 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("sparse_total{k=\"a\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("sparse_total{k=\"b\"} 1\n"), std::string::npos) << text;
  // The family is announced even with nothing to show.
  EXPECT_NE(text.find("# TYPE sparse_total counter\n"), std::string::npos) << text;
}

// Values left empty at declaration are named as the program learns them; a series shows from
// the moment all its values have names, in the place of its values, even a dense one.
TEST(MetricsRegistry, ValuesNamedAfterDeclarationShowFromThenOnInTheirPlace) {
  Registry registry(16);
  const Counter sparse(registry, "sparse_total", "Sparse.", {{"k", {"", "", "last"}}}, true);
  const Counter dense(registry, "dense_total", "Dense.", {{"k", {"", "b"}}, {"j", {"x", ""}}});
  sparse.add(2);
  dense.add(3);
  EXPECT_EQ(registry.render(),
            "# HELP dense_total Dense.\n# TYPE dense_total counter\n"
            "dense_total{k=\"b\",j=\"x\"} 0\n"
            "# HELP sparse_total Sparse.\n# TYPE sparse_total counter\n"
            "sparse_total{k=\"last\"} 1\n");

  sparse.nameValue(0, 1, "second");
  sparse.add(1, 4);
  dense.nameValue(1, 1, "y");
  EXPECT_EQ(registry.render(),
            "# HELP dense_total Dense.\n# TYPE dense_total counter\n"
            "dense_total{k=\"b\",j=\"x\"} 0\n"
            "dense_total{k=\"b\",j=\"y\"} 1\n"
            "# HELP sparse_total Sparse.\n# TYPE sparse_total counter\n"
            "sparse_total{k=\"second\"} 4\n"
            "sparse_total{k=\"last\"} 1\n");
  EXPECT_THROW(sparse.nameValue(0, 3, "past the end"), std::out_of_range);
  EXPECT_THROW(sparse.nameValue(1, 0, "no such label"), std::out_of_range);
}

TEST(MetricsRegistry, FamiliesPastTheCapacityAreRefused) {
  Registry registry(10);
  const Counter first(registry, "first_total", "First.", {{"k", {"a", "b", "c", "d", "e", "f"}}});
  EXPECT_THROW(Histogram(registry, "second", "Second.", {1, 2, 3}, 1), std::length_error);
  const Counter third(registry, "third_total", "Third.", {{"k", {"a", "b", "c", "d"}}});
  third.add(3);
  first.add(5);
  EXPECT_EQ(third.value(3), 1u);
  EXPECT_EQ(first.value(5), 1u);
}

TEST(MetricsRegistry, RegistriesKeepTheirOwnCountsOnOneThread) {
  auto a = std::make_unique<Registry>(8);
  Registry b(8);
  const Counter inA(*a, "a_total", "A.");
  const Counter inB(b, "b_total", "B.");
  for (int i = 0; i < 3; ++i) {
    inA.add();
    inB.add(0, 2);
  }
  EXPECT_EQ(inA.value(), 3u);
  EXPECT_EQ(inB.value(), 6u);
  a.reset();
  // A registry made where the last one was starts from nothing.
  auto c = std::make_unique<Registry>(8);
  const Counter inC(*c, "c_total", "C.");
  inC.add();
  EXPECT_EQ(inC.value(), 1u);
  EXPECT_EQ(inB.value(), 6u);
}

TEST(MetricsText, EscapesLabelValuesAndHelpTexts) {
  EXPECT_EQ(escapeLabelValue(R"(a\b"c)"
                             "\nd"),
            R"(a\\b\"c\nd)");
  EXPECT_EQ(escapeHelp(R"(a\b"c)"
                       "\nd"),
            R"(a\\b"c\nd)");
  Registry registry(8);
  const Counter odd(registry, "odd_total", "Line one\nback\\slash", {{"v", {"say \"hi\"\n"}}});
  odd.add();
  EXPECT_EQ(registry.render(),
            "# HELP odd_total Line one\\nback\\\\slash\n"
            "# TYPE odd_total counter\n"
            "odd_total{v=\"say \\\"hi\\\"\\n\"} 1\n");
}

TEST(MetricsText, LabelPairsRunTheLastDimensionFastest) {
  const std::vector<Dimension> labels{{"cache", {"memory", "redis"}}, {"result", {"hit", "miss"}}};
  EXPECT_EQ(labelPairs(labels, 0), R"(cache="memory",result="hit")");
  EXPECT_EQ(labelPairs(labels, 1), R"(cache="memory",result="miss")");
  EXPECT_EQ(labelPairs(labels, 2), R"(cache="redis",result="hit")");
  EXPECT_EQ(labelPairs(labels, 3), R"(cache="redis",result="miss")");
  EXPECT_EQ(labelPairs({}, 0), "");
  EXPECT_EQ(braced(""), "");
  EXPECT_EQ(braced("a=\"1\""), "{a=\"1\"}");
}

}  // namespace
}  // namespace waygate::metrics
