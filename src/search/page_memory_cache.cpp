/*
 * Pairs a list ordered by use with a hash index of iterators into it; both change together under
 * one mutex. A hit moves its entry to the front, and a store evicts from the back until the new
 * entry fits. Expired pages leave only when looked up, replaced or evicted, so the byte and entry
 * counts may include them.
 */
#include "search/page_memory_cache.hpp"

namespace waygate::search {
namespace {

// A list node and a hash node with their pointers, about.
constexpr std::size_t kEntryOverhead = 128;

}  // namespace

PageMemoryCache::PageMemoryCache(Clock::duration ttl, std::size_t capacityBytes, Now now)
    : ttl_(ttl), capacity_(capacityBytes), now_(std::move(now)) {}

std::shared_ptr<const ChannelPage> PageMemoryCache::find(std::string_view key) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) {
    return nullptr;
  }
  if (found->second->expiry <= now) {
    erase(found->second);
    return nullptr;
  }
  // Splicing relinks the node without copying it, so the iterator held by the index stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->page;
}

void PageMemoryCache::store(std::string_view key, std::shared_ptr<const ChannelPage> page) {
  const std::size_t bytes = key.size() + page->memoryBytes() + kEntryOverhead;
  const Clock::time_point expiry = now_() + ttl_;
  std::lock_guard lock(mutex_);
  if (auto found = index_.find(key); found != index_.end()) {
    erase(found->second);
  }
  // Checked after the old entry is gone: an oversized page still removes what its key held. It
  // also keeps the loop below from running past an empty list, where bytes_ is 0.
  if (bytes > capacity_) {
    return;
  }
  while (bytes_ + bytes > capacity_) {
    erase(std::prev(entries_.end()));
  }
  entries_.push_front(Entry{std::string(key), std::move(page), expiry, bytes});
  // The index must view the entry's own string, since the caller's key may die after the call.
  index_.emplace(entries_.front().key, entries_.begin());
  bytes_ += bytes;
}

std::size_t PageMemoryCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t PageMemoryCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void PageMemoryCache::erase(List::iterator entry) {
  bytes_ -= entry->bytes;
  // The index goes first: its key views the string that the list node owns.
  index_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace waygate::search
