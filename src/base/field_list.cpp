/*
 * Fills, searches and rearranges an array of name and value views. add() writes the canonical name
 * into the store and hands over to addNamed(), which copies the value and has reserve() enlarge
 * the array when it is full. Lookups compare names in one pass from the front, so the first of
 * several equal names wins. Removal only closes the gaps and lowers size_; the texts of dropped
 * fields stay in the store.
 */
#include "base/field_list.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/http_token.hpp"

namespace waygate {

// Fields are copied as bytes when the array grows or is rearranged.
static_assert(std::is_trivially_copyable_v<FieldList::Field>);

FieldList::FieldList() = default;

// The source is left with no array and zero counts, because its fields lie in the store that has
// just moved here.
FieldList::FieldList(FieldList&& other) noexcept
    : texts_(std::move(other.texts_)),
      fields_(std::exchange(other.fields_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FieldList& FieldList::operator=(FieldList&& other) noexcept {
  if (this != &other) {
    texts_ = std::move(other.texts_);
    fields_ = std::exchange(other.fields_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void FieldList::reserve(std::size_t capacity) {
  auto* room = reinterpret_cast<Field*>(texts_.allocate(capacity * sizeof(Field), alignof(Field)));
  std::uninitialized_copy(fields_, fields_ + size_, room);
  fields_ = room;
  capacity_ = capacity;
}

void FieldList::add(std::string_view name, std::string_view value) {
  char* canonical = name.empty() ? nullptr : texts_.allocate(name.size());
  if (canonical != nullptr) {
    writeCanonicalName(name, canonical);
  }
  addNamed({canonical, name.size()}, value);
}

void FieldList::addNamed(std::string_view canonicalName, std::string_view value) {
  if (size_ == capacity_) {
    // The capacity goes 0, 16, 32, 64: the 17th field has the first 16 copied into room for 32.
    reserve(capacity_ == 0 ? kFirstCapacity : capacity_ * 2);
  }
  std::construct_at(fields_ + size_, Field{canonicalName, texts_.copy(value)});
  ++size_;
}

std::string_view FieldList::get(std::string_view name) const {
  const auto found = std::find_if(
      begin(), end(), [&](const Field& field) { return equalsIgnoreCase(field.name, name); });
  return found != end() ? found->value : std::string_view();
}

bool FieldList::contains(std::string_view name) const {
  return std::any_of(begin(), end(),
                     [&](const Field& field) { return equalsIgnoreCase(field.name, name); });
}

void FieldList::remove(std::string_view name) {
  removeIf([&](const Field& field) { return equalsIgnoreCase(field.name, name); });
}

void FieldList::rearrange(std::span<const Field> fields) {
  if (fields.size() > capacity_) {
    // With size_ at zero, reserve() copies none of the old fields, which are about to be
    // overwritten.
    size_ = 0;
    reserve(fields.size());
  }
  // (`fields` may be a part of the list's own array.)
  std::memmove(fields_, fields.data(), fields.size_bytes());
  size_ = fields.size();
}

}  // namespace waygate
