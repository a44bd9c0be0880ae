// Every connection is a descriptor: a proxy that can hold only the default 1024 runs out early.
#pragma once

#include <cstdint>

namespace waygate {

// Raises the soft limit on open descriptors to the hard limit (quietly keeps it on failure).
void raiseOpenFileLimit();

// The soft limit on open descriptors now.
std::uint64_t openFileLimit();

}  // namespace waygate
