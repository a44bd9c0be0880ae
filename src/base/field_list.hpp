// The fields of one message head in the order they came: what a head is before anybody looks a
// name up. Names are kept in canonical form ("content-type" -> "Content-Type", as HeaderMap keeps
// them) and values as parsed; both are copied once into a store of the list's own, so filling a
// list costs a couple of allocations per head, not one per field, and no search. A lookup goes
// through the fields in order. Views taken from the list stay valid as long as it does, also when
// it is moved.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/text_store.hpp"

namespace waygate {

class FieldList {
 public:
  struct Field {
    std::string_view name;
    std::string_view value;
  };

  // Appends a field; its name and value are copied.
  void add(std::string_view name, std::string_view value);
  // The same for a name in canonical form that outlives the list: only the value is copied.
  void addNamed(std::string_view canonicalName, std::string_view value);
  // The first value of the name (any letter case), or an empty text when it is absent.
  std::string_view get(std::string_view name) const;
  bool contains(std::string_view name) const;
  // Drops every field of the name.
  void remove(std::string_view name);
  // Drops, in one pass, every field for which `drop(field)` is true.
  template <typename Drop>
  void removeIf(Drop drop) {
    std::erase_if(fields_, drop);
  }
  // Puts `fields` in place of the list's fields: a new order or choice of them. Their texts must
  // be the list's own or outlive it.
  void rearrange(std::span<const Field> fields);

  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  // The fields of most heads, in one allocation.
  static constexpr std::size_t kFirstCapacity = 16;

  std::vector<Field> fields_;
  TextStore texts_;
};

}  // namespace waygate
