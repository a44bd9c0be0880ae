/*
 * Keeps entries in the order their names first came and finds them by a scan or, above 16 names,
 * through a hash table of their positions. The public methods look a name up with find() first; an
 * absent one goes through appendEntry(), which keeps the index in step. Removing an entry shifts
 * those behind it, so an index in use has to be rebuilt afterwards.
 */
#include "base/header_map.hpp"

#include <algorithm>
#include <bit>

#include "base/http_token.hpp"

namespace waygate {
namespace {

// FNV-1a over the lower-cased name, so that spellings that compare equal hash alike.
std::uint64_t hashName(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(toLowerAscii(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

std::string HeaderMap::canonicalName(std::string_view name) {
  std::string out(name);
  writeCanonicalName(name, out.data());
  return out;
}

HeaderMap::HeaderMap(const HeaderMap& other) {
  *this = other;
}

HeaderMap& HeaderMap::operator=(const HeaderMap& other) {
  if (this == &other) {
    return *this;
  }
  // The copy is built aside and moved in last, so that an exception while copying leaves this map
  // as it was.
  HeaderMap copy;
  copy.entries_.reserve(other.entries_.size());
  for (const Entry& entry : other.entries_) {
    Entry& added = copy.entries_.emplace_back();
    added.name = copy.texts_.copy(entry.name);
    for (std::string_view value : entry.values) {
      added.values.push_back(copy.texts_.copy(value));
    }
  }
  copy.index_ = other.index_;  // the same positions
  *this = std::move(copy);
  return *this;
}

std::string_view HeaderMap::storeCanonical(std::string_view name) {
  if (name.empty()) {
    return {};
  }
  char* room = texts_.allocate(name.size());
  writeCanonicalName(name, room);
  return {room, name.size()};
}

std::size_t HeaderMap::find(std::string_view name) const {
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (equalsIgnoreCase(entries_[i].name, name)) {
        return i;
      }
    }
    return kAbsent;
  }
  const std::size_t mask = index_.size() - 1;
  // The size is a power of two, so the mask wraps the slot around the table. The search ends
  // because at most half of the slots are taken, and a probe therefore meets a free one.
  for (std::size_t slot = hashName(name) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = index_[slot];
    if (held == 0) {
      return kAbsent;
    }
    if (equalsIgnoreCase(entries_[held - 1].name, name)) {
      return held - 1;
    }
  }
}

void HeaderMap::indexEntry(std::size_t position) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hashName(entries_[position].name) & mask;
  while (index_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  index_[slot] = static_cast<std::uint32_t>(position + 1);
}

void HeaderMap::rebuildIndex() {
  index_.clear();
  // After removals the map may be small again; the index then stays empty, which sends find() back
  // to the scan.
  if (entries_.size() <= kIndexedFrom) {
    return;
  }
  // A quarter full after a rebuild, rebuilt again at half full: a rebuild per doubling.
  index_.resize(std::bit_ceil(entries_.size() * 4));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    indexEntry(i);
  }
}

HeaderMap::Entry& HeaderMap::appendEntry(std::string_view storedName) {
  if (entries_.empty()) {
    entries_.reserve(kFirstCapacity);  // one allocation for the fields of most messages
  }
  Entry& entry = entries_.emplace_back();
  entry.name = storedName;
  if (entries_.size() > kIndexedFrom) {
    // For a map that only grows, the 17th name finds no index (34 > 0) and builds one of
    // bit_ceil(68) = 128 slots; the 65th (130 > 128) rebuilds it with 512.
    if (entries_.size() * 2 > index_.size()) {
      rebuildIndex();
    } else {
      indexEntry(entries_.size() - 1);
    }
  }
  return entries_.back();
}

// The name must be absent, as add() and set() have checked: a second entry of the same name would
// be missed by lookups.
void HeaderMap::append(std::string_view name, std::string_view value) {
  appendEntry(storeCanonical(name)).values.push_back(texts_.copy(value));
}

void HeaderMap::replace(const Entry& entry) {
  const std::size_t at = find(entry.name);
  Values& values =
      at != kAbsent ? entries_[at].values : appendEntry(texts_.copy(entry.name)).values;
  values.clear();
  for (std::string_view value : entry.values) {
    values.push_back(texts_.copy(value));
  }
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  if (const std::size_t at = find(name); at != kAbsent) {
    entries_[at].values.push_back(texts_.copy(value));
    return;
  }
  append(name, value);
}

void HeaderMap::set(std::string_view name, std::string_view value) {
  if (const std::size_t at = find(name); at != kAbsent) {
    entries_[at].values.assign(1, texts_.copy(value));
    return;
  }
  append(name, value);
}

void HeaderMap::remove(std::string_view name) {
  const std::size_t at = find(name);
  if (at == kAbsent) {
    return;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  if (!index_.empty()) {
    rebuildIndex();  // the positions behind the removed entry moved
  }
}

std::string_view HeaderMap::get(std::string_view name) const {
  const std::size_t at = find(name);
  // An entry that replace() filled from one without values reads as empty here, though contains()
  // still finds it.
  return at != kAbsent && !entries_[at].values.empty() ? entries_[at].values.front()
                                                       : std::string_view();
}

// The pointer leads into entries_, so unlike the text views it may dangle once a name is added or
// removed.
const HeaderMap::Values* HeaderMap::values(std::string_view name) const {
  const std::size_t at = find(name);
  return at != kAbsent ? &entries_[at].values : nullptr;
}

}  // namespace waygate
