// A histogram family: observations counted in buckets by upper bound, with their sum, one
// histogram per combination of label values. Observed in whole units (nanoseconds, bytes) and
// shown in another (seconds) when the family says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/metrics_registry.hpp"

namespace waygate::metrics {

class Histogram {
 public:
  // `bounds`: the buckets' upper bounds in observed units, ascending ("+Inf" is added).
  // `unitsPerShown`: observed units per unit of the text (1e9: nanoseconds shown as seconds).
  Histogram(Registry& registry, std::string name, std::string help,
            std::vector<std::uint64_t> bounds, double unitsPerShown,
            std::vector<Dimension> labels = {}, bool sparse = false)
      : registry_(&registry),
        bounds_(bounds),
        first_(registry.declare(FamilyDefinition{std::move(name), std::move(help), Kind::histogram,
                                                 std::move(labels), std::move(bounds),
                                                 unitsPerShown, sparse})) {}

  void observe(std::uint64_t value, std::size_t series = 0) const noexcept {
    std::size_t bucket = 0;
    while (bucket < bounds_.size() && value > bounds_[bucket]) {
      ++bucket;
    }
    const std::size_t base = first_ + series * (bounds_.size() + 2);
    registry_->add(base + bucket, 1);
    registry_->add(base + bounds_.size() + 1, value);
  }

  // Names a value left empty when the family was declared (see Dimension).
  void nameValue(std::size_t dimension, std::size_t value, std::string name) const {
    registry_->nameValue(first_, dimension, value, std::move(name));
  }
  // Observations in bucket `bucket` alone (not cumulative; bounds().size() is "+Inf"), summed
  // over every thread.
  std::uint64_t bucketCount(std::size_t bucket, std::size_t series = 0) const {
    return registry_->sum(first_ + series * (bounds_.size() + 2) + bucket);
  }
  const std::vector<std::uint64_t>& bounds() const { return bounds_; }

 private:
  Registry* registry_;
  std::vector<std::uint64_t> bounds_;
  std::size_t first_;
};

}  // namespace waygate::metrics
