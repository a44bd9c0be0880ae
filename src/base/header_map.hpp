// A case-insensitive multimap of HTTP header names to ordered lists of values. Names are kept in
// canonical form ("content-type" -> "Content-Type"); names keep the order they were first added in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/http_token.hpp"

namespace waygate {

class HeaderMap {
 public:
  struct Entry {
    std::string name;  // canonical
    std::vector<std::string> values;
  };

  // First letter and every letter after a hyphen upper case, the rest lower case. A name holding
  // a byte that is not valid in a header name is returned unchanged.
  static std::string canonicalName(std::string_view name);

  // Appends a value under the name.
  void add(std::string_view name, std::string_view value);
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The first value, or an empty text when the name is absent.
  std::string_view get(std::string_view name) const;
  // All values of the name, or nullptr.
  const std::vector<std::string>* values(std::string_view name) const;

  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  const Entry* find(std::string_view name) const;
  Entry* find(std::string_view name);

  std::vector<Entry> entries_;
};

}  // namespace waygate
