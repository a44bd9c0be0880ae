// A gauge family: series that go up and down (things open now), one per combination of label
// values. Each thread adds its own ups and downs; the sum is the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/metrics_registry.hpp"

namespace waygate::metrics {

class Gauge {
 public:
  Gauge(Registry& registry, std::string name, std::string help, std::vector<Dimension> labels = {})
      : registry_(&registry),
        first_(registry.declare(FamilyDefinition{
            std::move(name), std::move(help), Kind::gauge, std::move(labels), {}, 1, false})) {}

  void add(std::int64_t delta, std::size_t series = 0) const noexcept {
    registry_->add(first_ + series, static_cast<std::uint64_t>(delta));
  }
  void increment(std::size_t series = 0) const noexcept { add(1, series); }
  void decrement(std::size_t series = 0) const noexcept { add(-1, series); }
  // Summed over every thread.
  std::int64_t value(std::size_t series = 0) const {
    return static_cast<std::int64_t>(registry_->sum(first_ + series));
  }

 private:
  Registry* registry_;
  std::size_t first_;
};

}  // namespace waygate::metrics
