/*
 * Keeps each metric in numbered slots and gives each counting thread a block of its own, so that
 * counting needs no lock and a read adds up the blocks. Declaring a family reserves a run of
 * slots. A thread's first count on a registry attaches a shard and caches it for the inline add;
 * the thread's end gives the shard back with its counts. Where two locks are held, the one on the
 * live registries comes first, then the registry's own mutex_.
 */
#include "base/metrics_registry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "base/metrics_text.hpp"

namespace waygate::metrics {

namespace {

// The registries alive, by id, so that a thread that ends can hand back its shards of those that
// still exist.
struct LiveRegistries {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, Registry*> byId;
  // The first id given out is 1, so 0 in a ThreadCache matches no registry.
  std::uint64_t lastId = 0;
};

LiveRegistries& live() {
  static auto* registries = new LiveRegistries;  // outlives every thread
  return *registries;
}

// Two labels with 2 and 3 values make 6 series; no labels make 1. Values still unnamed count too,
// so their slots are reserved from the start.
std::size_t seriesCount(const FamilyDefinition& definition) {
  std::size_t count = 1;
  for (const Dimension& dimension : definition.labels) {
    count *= dimension.values.size();
  }
  return count;
}

// Slots of one series: a value, or a histogram's buckets (non-cumulative, "+Inf" last) and sum.
std::size_t slotsPerSeries(const FamilyDefinition& definition) {
  return definition.kind == Kind::histogram ? definition.bounds.size() + 2 : 1;
}

// Whether series `index` has a value that is not named yet.
bool hasUnnamedValue(const std::vector<Dimension>& labels, std::size_t index) {
  for (std::size_t i = labels.size(); i-- > 0;) {
    if (labels[i].values[index % labels[i].values.size()].empty()) {
      return true;
    }
    index /= labels[i].values.size();
  }
  return false;
}

std::string_view typeName(Kind kind) {
  switch (kind) {
    case Kind::counter:
      return "counter";
    case Kind::gauge:
      return "gauge";
    case Kind::histogram:
      return "histogram";
  }
  return "untyped";
}

}  // namespace

struct Registry::Family {
  FamilyDefinition definition;
  std::size_t first = 0;
};

struct Registry::Shard {
  // Rounds up to whole lines: 10 slots take 2 lines. The trailing () starts the slots at zero.
  explicit Shard(std::size_t capacity) : lines(new ShardLine[(capacity + 7) / 8]()) {}

  std::unique_ptr<ShardLine[]> lines;
  std::thread::id owner;  // none while no thread counts on it
};

// Set while a thread's thread-local objects are being destroyed.
thread_local constinit bool tEnding = false;

// Hands back, when its thread ends, the shards it took.
class ThreadShards {
 public:
  ThreadShards() = default;
  ThreadShards(const ThreadShards&) = delete;
  ThreadShards& operator=(const ThreadShards&) = delete;
  ~ThreadShards() {
    // This and the emptied cache come before any release: a thread-local object destroyed later
    // may still count, and must not write to a shard that another thread can take.
    tEnding = true;
    Registry::cache_ = {};
    const std::thread::id self = std::this_thread::get_id();
    // Held through the releases: a registry's destructor needs this mutex to take itself off the
    // map, so one found here stays alive until release returns.
    std::lock_guard lock(live().mutex);
    for (std::uint64_t id : registries_) {
      if (auto found = live().byId.find(id); found != live().byId.end()) {
        found->second->release(self);
      }
    }
  }

  void add(std::uint64_t registry) {
    if (std::find(registries_.begin(), registries_.end(), registry) == registries_.end()) {
      registries_.push_back(registry);
    }
  }

 private:
  // Ids, not pointers: an id is not given out twice, so one left by a destroyed registry is simply
  // not found.
  std::vector<std::uint64_t> registries_;
};

thread_local constinit Registry::ThreadCache Registry::cache_{};

Registry::Registry(std::size_t capacity, bool counting)
    : id_([this] {
        std::lock_guard lock(live().mutex);
        const std::uint64_t id = ++live().lastId;
        live().byId.emplace(id, this);
        return id;
      }()),
      capacity_(capacity),
      counting_(counting) {}

Registry::~Registry() {
  std::lock_guard lock(live().mutex);
  live().byId.erase(id_);
}

Registry& Registry::shared() {
  static auto* registry = new Registry(16384, /*counting=*/false);
  return *registry;
}

std::size_t Registry::declare(FamilyDefinition definition) {
  std::lock_guard lock(mutex_);
  const std::size_t slots = seriesCount(definition) * slotsPerSeries(definition);
  // used_ stays within capacity_, so the subtraction cannot wrap. With 90 of 100 slots used, 10
  // more fit and 11 throw, before anything has changed.
  if (slots > capacity_ - used_) {
    throw std::length_error(
        fmt::format("metrics: no room for the {} slots of {}", slots, definition.name));
  }
  auto family = std::make_unique<Family>(Family{std::move(definition), used_});
  used_ += slots;
  families_.push_back(std::move(family));
  return families_.back()->first;
}

void Registry::nameValue(std::size_t first, std::size_t dimension, std::size_t value,
                         std::string name) {
  std::lock_guard lock(mutex_);
  for (const auto& family : families_) {
    if (family->first == first) {
      // Only the text changes: counts made before the naming are in the slots already and show
      // from now on.
      family->definition.labels.at(dimension).values.at(value) = std::move(name);
      return;
    }
  }
  throw std::out_of_range(fmt::format("metrics: no family starts at slot {}", first));
}

void Registry::addUncached(std::size_t slot, std::uint64_t amount) noexcept {
  if (!tEnding) {
    bump(attach(), slot, amount);
    return;
  }
  // The thread's shards were handed on already: its last counts go where every ending thread's
  // do, one at a time.
  std::lock_guard lock(mutex_);
  if (!leftovers_) {
    leftovers_ = std::make_unique<Shard>(capacity_);
  }
  // bump loads and then stores, so two threads in it at once on the same slot could lose a count;
  // mutex_ prevents that here.
  bump(leftovers_->lines.get(), slot, amount);
}

ShardLine* Registry::attach() {
  // Built on the thread's first attach, so that its destructor runs at the end of just those
  // threads that count.
  thread_local ThreadShards taken;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  Shard* shard = nullptr;
  // The thread's own (it counted here before, then on another registry), else one left by a
  // thread that ended, else a new one.
  for (const auto& candidate : shards_) {
    if (candidate->owner == self) {
      shard = candidate.get();
      break;
    }
  }
  if (shard == nullptr) {
    for (const auto& candidate : shards_) {
      // The old counts stay and the new owner adds to them. Both release and this search hold
      // mutex_, so the new owner sees all that the last one stored.
      if (candidate->owner == std::thread::id()) {
        shard = candidate.get();
        break;
      }
    }
  }
  if (shard == nullptr) {
    shards_.push_back(std::make_unique<Shard>(capacity_));
    shard = shards_.back().get();
  }
  shard->owner = self;
  taken.add(id_);
  // One registry is cached at a time: a thread that alternates between two comes back here, under
  // the lock, at each switch.
  cache_ = ThreadCache{id_, shard->lines.get()};
  return shard->lines.get();
}

void Registry::release(std::thread::id thread) {
  std::lock_guard lock(mutex_);
  for (const auto& shard : shards_) {
    if (shard->owner == thread) {
      shard->owner = std::thread::id();
    }
  }
}

std::size_t Registry::shardCount() const {
  std::lock_guard lock(mutex_);
  return shards_.size();
}

std::uint64_t Registry::sum(std::size_t slot) const {
  std::lock_guard lock(mutex_);
  return sumLocked(slot);
}

// The caller holds mutex_; render does so for its whole run and would lock it twice through sum.
// Unsigned wrapping makes gauges work: +1 on one shard and -1 (2^64 - 1) on another add up to 0.
std::uint64_t Registry::sumLocked(std::size_t slot) const {
  std::uint64_t total = 0;
  for (const auto& shard : shards_) {
    total += shard->lines[slot / 8].slots[slot % 8].load(std::memory_order_relaxed);
  }
  if (leftovers_) {
    total += leftovers_->lines[slot / 8].slots[slot % 8].load(std::memory_order_relaxed);
  }
  return total;
}

std::string Registry::render() const {
  std::lock_guard lock(mutex_);
  std::vector<const Family*> sorted;
  sorted.reserve(families_.size());
  for (const auto& family : families_) {
    sorted.push_back(family.get());
  }
  std::sort(sorted.begin(), sorted.end(), [](const Family* a, const Family* b) {
    return a->definition.name < b->definition.name;
  });
  std::string out;
  for (const Family* family : sorted) {
    renderFamily(*family, out);
  }
  return out;
}

void Registry::renderFamily(const Family& family, std::string& out) const {
  const FamilyDefinition& definition = family.definition;
  fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", definition.name,
                 escapeHelp(definition.help), definition.name, typeName(definition.kind));
  const std::size_t series = seriesCount(definition);
  const std::size_t width = slotsPerSeries(definition);
  for (std::size_t index = 0; index < series; ++index) {
    if (hasUnnamedValue(definition.labels, index)) {
      continue;
    }
    const std::size_t first = family.first + index * width;
    const std::string labels = labelPairs(definition.labels, index);
    if (definition.kind != Kind::histogram) {
      const std::uint64_t value = sumLocked(first);
      if (definition.sparse && value == 0) {
        continue;
      }
      const std::string shown = definition.kind == Kind::gauge
                                    ? fmt::format("{}", static_cast<std::int64_t>(value))
                                    : fmt::format("{}", value);
      fmt::format_to(std::back_inserter(out), "{}{} {}\n", definition.name, braced(labels), shown);
      continue;
    }
    // The text wants cumulative counts: buckets holding 2, 0 and 3 become 2, 2 and 5.
    std::vector<std::uint64_t> counts(definition.bounds.size() + 1);
    std::uint64_t total = 0;
    for (std::size_t bucket = 0; bucket < counts.size(); ++bucket) {
      total += sumLocked(first + bucket);
      counts[bucket] = total;
    }
    // Tested on the number of observations, as observations of 0 leave the sum at 0.
    if (definition.sparse && total == 0) {
      continue;
    }
    const std::string prefix = labels.empty() ? labels : labels + ",";
    for (std::size_t bucket = 0; bucket < counts.size(); ++bucket) {
      const std::string bound = bucket < definition.bounds.size()
                                    ? formatNumber(static_cast<double>(definition.bounds[bucket]) /
                                                   definition.unitsPerShown)
                                    : std::string("+Inf");
      fmt::format_to(std::back_inserter(out), "{}_bucket{{{}le=\"{}\"}} {}\n", definition.name,
                     prefix, bound, counts[bucket]);
    }
    // counts has one entry more than bounds, so this is the slot after "+Inf", the sum.
    const double sum =
        static_cast<double>(sumLocked(first + counts.size())) / definition.unitsPerShown;
    // _count reuses total instead of reading the slots again, so it equals the "+Inf" bucket even
    // while threads go on counting.
    fmt::format_to(std::back_inserter(out), "{}_sum{} {}\n{}_count{} {}\n", definition.name,
                   braced(labels), formatNumber(sum), definition.name, braced(labels), total);
  }
}

}  // namespace waygate::metrics
