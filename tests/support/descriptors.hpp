// The process's open file descriptors, for tests that check nothing is left open.
#pragma once

#include <chrono>
#include <cstddef>

namespace waygate::testing {

std::size_t openDescriptors();
// The count once it has stopped changing for a moment.
std::size_t stableDescriptors();
// The count once whatever is closing has reached `expected`, or the count after `limit`.
std::size_t settledDescriptors(std::size_t expected,
                               std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace waygate::testing
