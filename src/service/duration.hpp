// Durations written as Go writes them: a sequence of decimal numbers, each with an optional
// fraction and a unit suffix ("ns", "us", "µs", "ms", "s", "m", "h"), like "90s", "1.5h" or
// "1h30m", with an optional sign; "0" alone needs no unit.
#pragma once

#include <chrono>
#include <string_view>

#include "base/result.hpp"

namespace waygate::service {

// The duration, or an error when the text is not one or does not fit in 64-bit nanoseconds.
Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

}  // namespace waygate::service
