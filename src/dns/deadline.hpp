// The instant by which an outbound request must be finished, body included.
#pragma once

#include <chrono>

namespace waygate::dns {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr Deadline kNoDeadline = Deadline::max();

}  // namespace waygate::dns
