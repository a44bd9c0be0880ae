// A count of events in a server's handlers that a test waits for, so that it acts once the server
// has got that far instead of after a guessed sleep. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace waygate::testing {

class Arrivals {
 public:
  void arrive();
  // Whether `count` arrivals have happened, waiting at most `limit` for them.
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t count_ = 0;
};

}  // namespace waygate::testing
