/*
 * Keeps the fields in a vector in order of first insertion, with a hash index of positions beside
 * it once there are more than 16 names. Every lookup and change by name goes through find(), which
 * scans the vector while the index is empty and probes the index otherwise. Additions put a new
 * entry in only after find() has missed, so each name has one entry. Whatever moves entries must
 * rebuild or clear the index, since its slots hold positions.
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
  if (!std::all_of(name.begin(), name.end(), isTokenChar)) {
    return std::string(name);
  }
  std::string out(name);
  // True at the start and after each hyphen: "WWW-AUTHENTICATE" becomes "Www-Authenticate".
  bool upper = true;
  for (char& c : out) {
    c = upper ? toUpperAscii(c) : toLowerAscii(c);
    upper = c == '-';
  }
  return out;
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
  // The loop needs no bound: the index is at most half full, so probing reaches the name or a free
  // slot.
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

// Takes the first free slot without comparing names, so the name must not be indexed yet and a
// slot must be free.
void HeaderMap::indexEntry(std::size_t position) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hashName(entries_[position].name) & mask;
  while (index_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  index_[slot] = static_cast<std::uint32_t>(position + 1);
}

// Also drops the index when removals bring the map back to 16 names, returning find() to the scan.
// With 17 names it gets bit_ceil(68) = 128 slots, enough until the 65th name.
void HeaderMap::rebuildIndex() {
  index_.clear();
  if (entries_.size() <= kIndexedFrom) {
    return;
  }
  // A quarter full after a rebuild, rebuilt again at half full: a rebuild per doubling.
  index_.resize(std::bit_ceil(entries_.size() * 4));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    indexEntry(i);
  }
}

// The caller must have found the name absent; a second entry for it would be hidden behind the
// first.
void HeaderMap::append(std::string_view name, std::string_view value) {
  if (entries_.empty()) {
    entries_.reserve(kFirstCapacity);  // one allocation for the fields of most messages
  }
  Entry& entry = entries_.emplace_back();
  entry.name = canonicalName(name);
  entry.values.emplace_back(value);
  if (entries_.size() <= kIndexedFrom) {
    return;
  }
  // Also true for the 17th name, when the index is still empty, so this builds the first index
  // too.
  if (entries_.size() * 2 > index_.size()) {
    rebuildIndex();
  } else {
    indexEntry(entries_.size() - 1);
  }
}

void HeaderMap::replace(Entry entry) {
  if (const std::size_t at = find(entry.name); at != kAbsent) {
    entries_[at].values = std::move(entry.values);
    return;
  }
  if (entries_.empty()) {
    entries_.reserve(kFirstCapacity);
  }
  entries_.push_back(std::move(entry));
  if (entries_.size() > kIndexedFrom) {
    if (entries_.size() * 2 > index_.size()) {
      rebuildIndex();
    } else {
      indexEntry(entries_.size() - 1);
    }
  }
}

std::vector<HeaderMap::Entry> HeaderMap::release() && {
  // Slots left behind would point at entries that are gone.
  index_.clear();
  return std::move(entries_);
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  if (const std::size_t at = find(name); at != kAbsent) {
    entries_[at].values.emplace_back(value);
    return;
  }
  append(name, value);
}

void HeaderMap::set(std::string_view name, std::string_view value) {
  if (const std::size_t at = find(name); at != kAbsent) {
    entries_[at].values.assign(1, std::string(value));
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
  // An entry put in by replace() may carry no values, so front() needs this check.
  return at != kAbsent && !entries_[at].values.empty()
             ? std::string_view(entries_[at].values.front())
             : std::string_view();
}

const HeaderMap::Values* HeaderMap::values(std::string_view name) const {
  const std::size_t at = find(name);
  return at != kAbsent ? &entries_[at].values : nullptr;
}

}  // namespace waygate
