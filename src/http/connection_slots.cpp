/*
 * Counts open connections in one shared atomic and derives their limit from the process's
 * descriptor limit.
 */
#include "http/connection_slots.hpp"

#include <sys/resource.h>

namespace waygate::http {
namespace {

constexpr std::uint64_t kReservedDescriptors = 128;

}  // namespace

ConnectionSlots::Slot::~Slot() {
  // A moved-from slot holds no pointer, so a taken slot is given back once.
  if (open_) {
    open_->fetch_sub(1, std::memory_order_relaxed);
  }
}

ConnectionSlots::ConnectionSlots(std::size_t limit)
    : limit_(limit), open_(std::make_shared<std::atomic<std::size_t>>(0)) {}

// Does not check the limit; the caller asks full first.
ConnectionSlots::Slot ConnectionSlots::take() {
  open_->fetch_add(1, std::memory_order_relaxed);
  return Slot(open_);
}

std::size_t connectionLimitFor(std::uint64_t openFileLimit) {
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;  // RLIM_INFINITY and the like
  const std::uint64_t files = openFileLimit < kMost ? openFileLimit : kMost;
  const std::uint64_t usable = files > kReservedDescriptors ? files - kReservedDescriptors : 0;
  // With 1024 files, 896 are usable and 448 connections fit.
  return usable >= 2 ? static_cast<std::size_t>(usable / 2) : 1;
}

std::uint64_t openFileLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<std::uint64_t>(limit.rlim_cur) : 1024;
}

}  // namespace waygate::http
