/*
 * Turns help texts, label values, series indexes and numbers into the pieces that Registry::render
 * puts together.
 */
#include "base/metrics_text.hpp"

#include <fmt/format.h>

namespace waygate::metrics {

namespace {

std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      // A raw line feed would end the line of the text format early.
      out += "\\n";
    } else if (c == '"' && quotes) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string escapeHelp(std::string_view text) {
  return escape(text, false);
}

std::string escapeLabelValue(std::string_view text) {
  return escape(text, true);
}

std::string labelPairs(const std::vector<Dimension>& labels, std::size_t index) {
  std::vector<std::size_t> picks(labels.size());
  // The last dimension is taken off first: with 2 and 3 values, index 5 picks 5 % 3 = 2 of the
  // second, then 5 / 3 = 1 of the first.
  for (std::size_t i = labels.size(); i-- > 0;) {
    picks[i] = index % labels[i].values.size();
    index /= labels[i].values.size();
  }
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    fmt::format_to(std::back_inserter(out), "{}=\"{}\"", labels[i].name,
                   escapeLabelValue(labels[i].values[picks[i]]));
  }
  return out;
}

std::string braced(const std::string& pairs) {
  return pairs.empty() ? pairs : "{" + pairs + "}";
}

std::string formatNumber(double value) {
  return fmt::format("{}", value);
}

}  // namespace waygate::metrics
