// Every connection is a descriptor: a proxy that can hold only the default 1024 runs out early.
#pragma once

namespace waygate::service {

// Raises the soft limit on open descriptors to the hard limit (quietly keeps it on failure).
void raiseOpenFileLimit();

}  // namespace waygate::service
