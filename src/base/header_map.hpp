// A case-insensitive multimap of HTTP header names to ordered lists of values. Names are kept in
// canonical form ("content-type" -> "Content-Type"); names keep the order they were first added in.
// Building a map of n names costs O(n): a small map is searched in order, a larger one through a
// hash index that the map builds when it outgrows the small size and keeps up to date after.
// Names and values are views of the map's own copies of them, kept together in its TextStore: a
// message's fields cost a couple of allocations, not one per long text, and a view taken from the
// map stays valid as long as the map does, whatever is added, set or removed after.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_token.hpp"
#include "base/text_store.hpp"

namespace waygate {

// Header fields a request head may carry; one with more is refused (431), as Apache and Tomcat do
// by default. Upstream answers have a bound of their own in the outbound client (1000 fields).
inline constexpr std::size_t kHeaderFieldLimit = 100;

class HeaderMap {
 public:
  // Most names carry one value: it is held in the entry itself, with no allocation of its own.
  using Values = boost::container::small_vector<std::string_view, 1>;

  // small_vector's moves are not declared noexcept, though with views they cannot throw.
  struct Entry {            // NOLINT(bugprone-exception-escape)
    std::string_view name;  // canonical
    Values values;
  };

  HeaderMap() = default;
  // A copy holds copies of the texts, independent of the original.
  HeaderMap(const HeaderMap& other);
  HeaderMap& operator=(const HeaderMap& other);
  HeaderMap(HeaderMap&&) noexcept = default;
  HeaderMap& operator=(HeaderMap&&) noexcept = default;
  ~HeaderMap() = default;

  // First letter and every letter after a hyphen upper case, the rest lower case. A name holding
  // a byte that is not valid in a header name is returned unchanged.
  static std::string canonicalName(std::string_view name);

  // Appends a value under the name.
  void add(std::string_view name, std::string_view value);
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  // Puts a whole entry of another map in (its name canonical already), replacing the values of
  // an entry of that name; the texts are copied.
  void replace(const Entry& entry);

  // Keeps, in order, the entries for which `keep(entry)` is true; `keep` may drop some of the
  // entry's values first, and an entry left without any goes too.
  template <typename Keep>
  void retain(Keep keep) {
    std::erase_if(entries_, [&](Entry& entry) { return !keep(entry) || entry.values.empty(); });
    rebuildIndex();  // positions moved
  }

  bool contains(std::string_view name) const { return find(name) != kAbsent; }
  // The first value, or an empty text when the name is absent.
  std::string_view get(std::string_view name) const;
  // All values of the name, or nullptr.
  const Values* values(std::string_view name) const;

  bool empty() const { return entries_.empty(); }
  // Distinct names.
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  // Up to this many names a search in order beats hashing, and the map allocates no index.
  static constexpr std::size_t kIndexedFrom = 16;
  static constexpr std::size_t kFirstCapacity = 12;

  // The position of the name in entries_, or kAbsent.
  std::size_t find(std::string_view name) const;
  void append(std::string_view name, std::string_view value);
  // A new entry of a name stored already, indexed, without values yet.
  Entry& appendEntry(std::string_view storedName);
  std::string_view storeCanonical(std::string_view name);
  void rebuildIndex();
  void indexEntry(std::size_t position);

  std::vector<Entry> entries_;
  // Open addressing with linear probing: a slot holds an entry's position + 1, 0 when free. Empty
  // while the map is small; otherwise a power of two, at least twice the number of names.
  std::vector<std::uint32_t> index_;
  TextStore texts_;
};

}  // namespace waygate
