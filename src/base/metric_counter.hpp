// A counter family: series that only go up, one per combination of label values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/metrics_registry.hpp"

namespace waygate::metrics {

class Counter {
 public:
  // `name` ends in "_total". `sparse`: series still at zero are left out of the text.
  Counter(Registry& registry, std::string name, std::string help,
          std::vector<Dimension> labels = {}, bool sparse = false)
      : registry_(&registry),
        first_(registry.declare(FamilyDefinition{
            std::move(name), std::move(help), Kind::counter, std::move(labels), {}, 1, sparse})) {}

  // `series`: the index of the label values, the last label varying fastest.
  void add(std::size_t series = 0, std::uint64_t amount = 1) const noexcept {
    registry_->add(first_ + series, amount);
  }
  // Names a value left empty when the family was declared (see Dimension).
  void nameValue(std::size_t dimension, std::size_t value, std::string name) const {
    registry_->nameValue(first_, dimension, value, std::move(name));
  }
  // Summed over every thread.
  std::uint64_t value(std::size_t series = 0) const { return registry_->sum(first_ + series); }

 private:
  Registry* registry_;
  std::size_t first_;
};

}  // namespace waygate::metrics
