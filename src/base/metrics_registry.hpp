// Operator metrics without a lock or a shared cache line on the request path. Each metric family
// (a counter, gauge or histogram with a fixed set of label values) is declared once and given a
// range of slots. Every thread that counts gets a shard of its own, a block of slots only it
// writes; a scrape sums the shards. Counting is a load and a store on the thread's own cache
// line. A thread that ends leaves its shard, counts and all, to the next thread that starts
// counting, so sums never go back and shards do not pile up. Counts made while a thread's
// thread-local objects are destroyed go to one shard under the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace waygate::metrics {

enum class Kind { counter, gauge, histogram };

// A label and every value it can take. A value may be left empty, to be named later (see
// Registry::nameValue); until then its series are left out of the text.
struct Dimension {
  std::string name;
  std::vector<std::string> values;
};

struct FamilyDefinition {
  std::string name;  // counters end in "_total"
  std::string help;
  Kind kind = Kind::counter;
  // Series: one per combination of values, the last dimension varying fastest.
  std::vector<Dimension> labels;
  // Histograms: the buckets' upper bounds in the observed unit, ascending; "+Inf" comes on top.
  std::vector<std::uint64_t> bounds;
  // Histograms: observed units per unit shown (1e9 for nanoseconds shown as seconds).
  double unitsPerShown = 1;
  // Series that never moved are left out of the text (for label sets that are mostly unused).
  bool sparse = false;
};

// Eight slots to a cache line, so that no two shards share one.
struct alignas(64) ShardLine {
  std::atomic<std::uint64_t> slots[8];
};

class Registry {
 public:
  // `capacity`: slots per shard, the most every family together may take. Without `counting`,
  // counts are dropped until enable().
  explicit Registry(std::size_t capacity, bool counting = true);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The process's metrics, counting nothing until enabled (a process that serves no metrics pays
  // a test of a flag per count); never destroyed, so threads may count until the process ends.
  static Registry& shared();

  // Counting starts, for good. Gauges are right only when it starts before the things they count
  // are opened: before the loops run.
  void enable() noexcept { counting_.store(true, std::memory_order_relaxed); }

  // Takes the family's slots and returns the first; throws std::length_error past the capacity
  // (a fault of the program, found by any run).
  std::size_t declare(FamilyDefinition definition);

  // Names value `value` of dimension `dimension` of the family whose first slot is `first`, for
  // families that learn their label values as they run (see Dimension).
  void nameValue(std::size_t first, std::size_t dimension, std::size_t value, std::string name);

  // Adds `amount` to `slot` on this thread's shard (a gauge adds a negative amount as its two's
  // complement: sums wrap back).
  void add(std::size_t slot, std::uint64_t amount) noexcept {
    if (!counting_.load(std::memory_order_relaxed)) {
      return;
    }
    if (cache_.registry != id_) {
      addUncached(slot, amount);
      return;
    }
    bump(cache_.lines, slot, amount);
  }

  // A slot summed over every shard.
  std::uint64_t sum(std::size_t slot) const;

  // Every family in the Prometheus text format 0.0.4, by name.
  std::string render() const;

  // Shards made so far: at most as many as threads have counted at once.
  std::size_t shardCount() const;

 private:
  struct Family;
  struct Shard;
  struct ThreadCache {
    std::uint64_t registry = 0;
    ShardLine* lines = nullptr;
  };

  friend class ThreadShards;

  // Only the owner of `lines` writes them: no read-modify-write instruction is needed.
  static void bump(ShardLine* lines, std::size_t slot, std::uint64_t amount) noexcept {
    std::atomic<std::uint64_t>& value = lines[slot / 8].slots[slot % 8];
    value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
  }
  // The first count of a thread on this registry, or one from a thread that is ending.
  void addUncached(std::size_t slot, std::uint64_t amount) noexcept;
  ShardLine* attach();
  void release(std::thread::id thread);
  std::uint64_t sumLocked(std::size_t slot) const;
  void renderFamily(const Family& family, std::string& out) const;

  static thread_local constinit ThreadCache cache_;

  const std::uint64_t id_;
  const std::size_t capacity_;
  std::atomic<bool> counting_;
  // Shards and families. Counting takes it only for a thread's first count and for counts made
  // while the thread ends.
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Family>> families_;
  std::vector<std::unique_ptr<Shard>> shards_;
  std::unique_ptr<Shard> leftovers_;  // the ending threads' counts, written under the lock
  std::size_t used_ = 0;
};

}  // namespace waygate::metrics
