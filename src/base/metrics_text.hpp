// Pieces of the Prometheus text format 0.0.4: escaped texts, label pairs and sample values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/metrics_registry.hpp"

namespace waygate::metrics {

// A HELP text: backslash and line feed escaped.
std::string escapeHelp(std::string_view text);
// A label value: backslash, double quote and line feed escaped.
std::string escapeLabelValue(std::string_view text);
// The pairs of series `index` of a family with these labels (the last dimension varying fastest),
// as name="value",... without braces; empty for a family without labels.
std::string labelPairs(const std::vector<Dimension>& labels, std::size_t index);
// The pairs in braces, or nothing when there are none.
std::string braced(const std::string& pairs);
// A sample value: the shortest text that reads back as the same double.
std::string formatNumber(double value);

}  // namespace waygate::metrics
