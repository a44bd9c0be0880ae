/*
 * Keeps answers in two structures that must agree: cache_ finds an entry by host, byExpiry_ orders
 * the hosts by expiry for eviction. Get and Set lock mu_ and call erase and makeRoom, which rely
 * on that lock and take none themselves.
 */
#include "dns/dns_cache.hpp"

#include <iterator>

namespace waygate::dns {

DNSCache::DNSCache(Now now, std::size_t capacity)
    : now_(std::move(now)), capacity_(capacity == 0 ? 1 : capacity) {}

DNSCache& DNSCache::shared() {
  static DNSCache cache;
  return cache;
}

std::pair<std::vector<std::string>, bool> DNSCache::Get(const std::string& host) {
  std::lock_guard lock(mu_);
  auto entry = cache_.find(host);
  if (entry == cache_.end()) {
    return {{}, false};
  }
  if (now_() > entry->second.expiry) {
    erase(entry);
    return {{}, false};
  }
  return {entry->second.addresses, true};
}

void DNSCache::Set(const std::string& host, std::vector<std::string> addresses) {
  std::lock_guard lock(mu_);
  const Clock::time_point now = now_();
  // Replacing a host frees its own place, so no other entry is evicted even when the cache is
  // full.
  if (auto old = cache_.find(host); old != cache_.end()) {
    erase(old);
  } else if (cache_.size() >= capacity_) {
    makeRoom(now);
  }
  if (addresses.size() > kAddressesKept) {
    addresses.resize(kAddressesKept);
  }
  const Clock::time_point expiry = now + kLifetime;
  cache_.emplace(host, Entry{std::move(addresses), expiry});
  byExpiry_.emplace(expiry, host);
}

std::size_t DNSCache::size() const {
  std::lock_guard lock(mu_);
  return cache_.size();
}

void DNSCache::erase(std::unordered_map<std::string, Entry>::iterator entry) {
  // Hosts stored at the same instant share an expiry, so the name picks the right index entry. It
  // goes first because it is found through entry.
  auto [first, last] = byExpiry_.equal_range(entry->second.expiry);
  for (auto it = first; it != last; ++it) {
    if (it->second == entry->first) {
      byExpiry_.erase(it);
      break;
    }
  }
  cache_.erase(entry);
}

// Expired entries go first (they are the soonest-expiring ones too); if none had expired, the
// entry closest to its expiry makes room for the new one.
void DNSCache::makeRoom(Clock::time_point now) {
  // Entries expiring exactly at now stay, as in Get, unless the capacity loop needs their place.
  auto firstLive = byExpiry_.lower_bound(now);
  for (auto it = byExpiry_.begin(); it != firstLive;) {
    cache_.erase(it->second);
    it = byExpiry_.erase(it);
  }
  while (cache_.size() >= capacity_ && !byExpiry_.empty()) {
    cache_.erase(byExpiry_.begin()->second);
    byExpiry_.erase(byExpiry_.begin());
  }
}

}  // namespace waygate::dns
