#include "service/duration.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace waygate::service {
namespace {

using Nanoseconds = std::uint64_t;

constexpr std::array<std::pair<std::string_view, Nanoseconds>, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},  // micro sign
    {"\u03bcs", 1'000},  // Greek mu
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

constexpr Nanoseconds kMax = std::numeric_limits<std::int64_t>::max();

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The unit at the front of `text`, taken off it; 0 when there is none.
Nanoseconds takeUnit(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && !isDigit(text[end]) && text[end] != '.') {
    ++end;
  }
  for (const auto& [name, size] : kUnits) {
    if (text.substr(0, end) == name) {
      text.remove_prefix(end);
      return size;
    }
  }
  return 0;
}

Error invalid() {
  return Error{"not a duration"};
}

}  // namespace

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text == "0") {
    return std::chrono::nanoseconds(0);
  }
  if (text.empty()) {
    return invalid();
  }
  Nanoseconds total = 0;
  while (!text.empty()) {
    Nanoseconds whole = 0;
    std::size_t digits = 0;
    for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1), ++digits) {
      if (whole > (kMax - 9) / 10) {
        return Error{"the duration is too long"};
      }
      whole = whole * 10 + static_cast<Nanoseconds>(text.front() - '0');
    }
    // Up to 18 digits of the fraction are read: far below a nanosecond of any unit.
    Nanoseconds fraction = 0;
    Nanoseconds scale = 1;
    if (!text.empty() && text.front() == '.') {
      text.remove_prefix(1);
      for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1), ++digits) {
        if (scale < 1'000'000'000'000'000'000ULL) {
          fraction = fraction * 10 + static_cast<Nanoseconds>(text.front() - '0');
          scale *= 10;
        }
      }
    }
    const Nanoseconds unit = digits == 0 ? 0 : takeUnit(text);
    if (unit == 0) {
      return invalid();
    }
    if (whole > kMax / unit) {
      return Error{"the duration is too long"};
    }
    // fraction / scale < 1, so the fraction's part is below one unit: computed in long double
    // to keep clear of overflow, then rounded down as Go does.
    const auto part = static_cast<Nanoseconds>(static_cast<long double>(fraction) * unit / scale);
    const Nanoseconds value = whole * unit + part;
    if (value > kMax - total) {
      return Error{"the duration is too long"};
    }
    total += value;
  }
  const auto signedTotal = static_cast<std::int64_t>(total);
  return std::chrono::nanoseconds(negative ? -signedTotal : signedTotal);
}

}  // namespace waygate::service
