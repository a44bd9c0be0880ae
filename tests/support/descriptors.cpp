/*
 * Counts the entries of /proc/self/fd, which include the dot entries and the listing's own
 * descriptor, so counts are for comparing with each other.
 */
#include "support/descriptors.hpp"

#include <dirent.h>

#include <thread>

namespace waygate::testing {

namespace {

constexpr std::chrono::milliseconds kPoll{10};

}  // namespace

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) {
      ++count;
    }
    closedir(dir);
  }
  return count;
}

std::size_t stableDescriptors() {
  std::size_t count = openDescriptors();
  // A change restarts the run: 20 equal polls of 10 ms mean about 200 ms of quiet, with no upper
  // bound on the wait.
  for (int unchanged = 0; unchanged < 20;) {
    std::this_thread::sleep_for(kPoll);
    std::size_t now = openDescriptors();
    unchanged = now == count ? unchanged + 1 : 0;
    count = now;
  }
  return count;
}

std::size_t settledDescriptors(std::size_t expected, std::chrono::milliseconds limit) {
  std::size_t count = openDescriptors();
  for (auto waited = std::chrono::milliseconds(0); waited < limit && count != expected;
       waited += kPoll) {
    std::this_thread::sleep_for(kPoll);
    count = openDescriptors();
  }
  return count;
}

}  // namespace waygate::testing
