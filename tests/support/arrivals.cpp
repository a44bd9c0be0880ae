/*
 * Guards a count that only grows with a mutex, so waitFor also sees arrivals that came before it
 * was called.
 */
#include "support/arrivals.hpp"

namespace waygate::testing {

void Arrivals::arrive() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  arrived_.notify_all();
}

bool Arrivals::waitFor(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return count_ >= count; });
}

}  // namespace waygate::testing
