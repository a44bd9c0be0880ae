// The process-wide memory of successful name lookups: each answer is kept for one hour from the
// moment it was stored. Shared by every worker loop; one mutex guards it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace waygate::dns {

class DNSCache {
 public:
  using Clock = std::chrono::system_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::chrono::hours kLifetime{1};
  // Past this many hosts, `Set` sweeps expired entries and then drops the soonest-expiring ones.
  static constexpr std::size_t kDefaultCapacity = 16384;
  // Addresses kept per host, in the answer's order (only the first is ever dialed). With host
  // names of at most 253 bytes, the cache stays within a few hundred bytes per entry: about
  // 10 MiB when full.
  static constexpr std::size_t kAddressesKept = 4;

  explicit DNSCache(Now now = Clock::now, std::size_t capacity = kDefaultCapacity);

  // The process-wide instance, created empty on first use and never replaced.
  static DNSCache& shared();

  // The stored addresses of `host`, and whether there were any stored. An entry whose expiry is
  // strictly earlier than now is removed and reported as not found.
  std::pair<std::vector<std::string>, bool> Get(const std::string& host);
  // Stores the answer for `host` (replacing an older one) until now + one hour.
  void Set(const std::string& host, std::vector<std::string> addresses);

  std::size_t size() const;

 private:
  struct Entry {
    std::vector<std::string> addresses;
    Clock::time_point expiry;
  };
  using ExpiryIndex = std::multimap<Clock::time_point, std::string>;

  void erase(std::unordered_map<std::string, Entry>::iterator entry);
  void makeRoom(Clock::time_point now);

  Now now_;
  std::size_t capacity_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> cache_;
  ExpiryIndex byExpiry_;
};

}  // namespace waygate::dns
