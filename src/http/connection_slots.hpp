// Counts the client connections open across every worker loop, so that the acceptor can stop
// taking new ones at a limit instead of running out of descriptors. A connection holds a slot for
// as long as it is open.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace waygate::http {

class ConnectionSlots {
 public:
  // Gives its slot back when destroyed, on whichever loop the connection ends.
  class Slot {
   public:
    Slot() = default;  // holds nothing
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();

   private:
    friend class ConnectionSlots;
    explicit Slot(std::shared_ptr<std::atomic<std::size_t>> open) : open_(std::move(open)) {}

    // Shared, so that a connection torn down after the server is gone still has a count to leave.
    std::shared_ptr<std::atomic<std::size_t>> open_;
  };

  explicit ConnectionSlots(std::size_t limit);

  std::size_t limit() const { return limit_; }
  std::size_t open() const { return open_->load(std::memory_order_relaxed); }
  bool full() const { return open() >= limit_; }
  Slot take();

 private:
  std::size_t limit_;
  std::shared_ptr<std::atomic<std::size_t>> open_;
};

// The client connections a process with this open-file limit can hold: what is left after a
// reserve for its own descriptors (loops, DNS sockets, listening sockets, standard streams), halved
// so that every client connection can have an outbound connection of its own. At least 1.
std::size_t connectionLimitFor(std::uint64_t openFileLimit);

// The soft limit on open descriptors now.
std::uint64_t openFileLimit();

}  // namespace waygate::http
