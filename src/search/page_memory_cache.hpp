// Channel pages kept in memory for a while: one cache for the whole process, used from every
// worker thread under one lock held only for a lookup or an insertion. Each page is kept `ttl`
// from when it was stored, and all of them together take at most `capacityBytes` (as
// ChannelPage::memoryBytes counts, with the key and the bookkeeping): past that, the least
// recently used go first.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "search/channel_page.hpp"

namespace waygate::search {

class PageMemoryCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} * 1024 * 1024;

  explicit PageMemoryCache(Clock::duration ttl, std::size_t capacityBytes = kDefaultCapacity,
                           Now now = &Clock::now);

  // The page stored under `key` and not yet expired; null otherwise.
  std::shared_ptr<const ChannelPage> find(std::string_view key);
  // Keeps `page` under `key`, replacing what was there. A page larger than the whole cache is
  // not kept.
  void store(std::string_view key, std::shared_ptr<const ChannelPage> page);

  std::size_t bytes() const;
  std::size_t size() const;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const ChannelPage> page;
    Clock::time_point expiry;
    std::size_t bytes;
  };
  using List = std::list<Entry>;

  void erase(List::iterator entry);

  const Clock::duration ttl_;
  const std::size_t capacity_;
  const Now now_;
  mutable std::mutex mutex_;
  List entries_;                                                // most recently used first
  std::unordered_map<std::string_view, List::iterator> index_;  // keys live in the entries
  std::size_t bytes_ = 0;
};

}  // namespace waygate::search
