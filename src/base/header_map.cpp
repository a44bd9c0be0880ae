#include "base/header_map.hpp"

#include <algorithm>
#include <utility>

#include "base/http_token.hpp"

namespace waygate {

std::string HeaderMap::canonicalName(std::string_view name) {
  if (!std::all_of(name.begin(), name.end(), isTokenChar)) {
    return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? toUpperAscii(c) : toLowerAscii(c);
    upper = c == '-';
  }
  return out;
}

const HeaderMap::Entry* HeaderMap::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (equalsIgnoreCase(entry.name, name)) {
      return &entry;
    }
  }
  return nullptr;
}

HeaderMap::Entry* HeaderMap::find(std::string_view name) {
  return const_cast<Entry*>(std::as_const(*this).find(name));  // NOLINT: const overload reuse
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  if (Entry* entry = find(name)) {
    entry->values.emplace_back(value);
    return;
  }
  entries_.push_back({canonicalName(name), {std::string(value)}});
}

void HeaderMap::set(std::string_view name, std::string_view value) {
  if (Entry* entry = find(name)) {
    entry->values.assign(1, std::string(value));
    return;
  }
  entries_.push_back({canonicalName(name), {std::string(value)}});
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& entry) { return equalsIgnoreCase(entry.name, name); });
}

std::string_view HeaderMap::get(std::string_view name) const {
  const Entry* entry = find(name);
  return entry && !entry->values.empty() ? std::string_view(entry->values.front())
                                         : std::string_view();
}

const std::vector<std::string>* HeaderMap::values(std::string_view name) const {
  const Entry* entry = find(name);
  return entry ? &entry->values : nullptr;
}

}  // namespace waygate
