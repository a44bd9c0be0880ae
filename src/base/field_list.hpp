// The fields of one message head in the order they came: what a head is before anybody looks a
// name up. Names are kept in canonical form ("content-type" -> "Content-Type", as HeaderMap keeps
// them) and values as parsed; both are copied once into a store of the list's own, which holds the
// array of fields too, so filling a list costs one allocation for most heads and no search. A
// lookup goes through the fields in order. Views taken from the list stay valid as long as it does,
// also when it is moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "base/text_store.hpp"

namespace waygate {

class FieldList {
 public:
  FieldList();
  FieldList(FieldList&& other) noexcept;
  FieldList& operator=(FieldList&& other) noexcept;
  FieldList(const FieldList&) = delete;
  FieldList& operator=(const FieldList&) = delete;
  ~FieldList() = default;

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
    size_ = static_cast<std::size_t>(std::remove_if(fields_, fields_ + size_, drop) - fields_);
  }
  // Puts `fields` in place of the list's fields: a new order or choice of them. Their texts must
  // be the list's own or outlive it.
  void rearrange(std::span<const Field> fields);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Field* begin() const { return fields_; }
  const Field* end() const { return fields_ + size_; }

 private:
  // The fields of most heads and their texts, in the store's first chunk.
  static constexpr std::size_t kFirstCapacity = 16;
  static constexpr std::size_t kFirstChunk = kFirstCapacity * sizeof(Field) + 512;

  // Room for `capacity` fields, the present ones copied into it. (What the array held before
  // stays in the store, unused: a list is filled once, and most never grow.)
  void reserve(std::size_t capacity);

  TextStore texts_{kFirstChunk};
  Field* fields_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace waygate
