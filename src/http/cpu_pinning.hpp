// Keeping a thread to one CPU. A worker that the scheduler may move goes, when it wakes, where the
// thread that woke it runs: on a machine it shares with busy processes (a load generator, an
// origin), it then waits behind them for their time slice, milliseconds that show as tail latency.
// A thread kept to its CPU wakes there, and the others are the ones moved.
#pragma once

#include <vector>

namespace waygate::http {

// The CPUs this process may run on (its affinity mask), in order; empty when unknown.
std::vector<int> allowedCpus();

// Keeps the calling thread to `cpu`; false when the system refused (the CPU is not allowed).
bool keepThreadOn(int cpu);

}  // namespace waygate::http
