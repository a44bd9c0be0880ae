#include "base/field_list.hpp"

#include <algorithm>

#include "base/http_token.hpp"

namespace waygate {

void FieldList::add(std::string_view name, std::string_view value) {
  char* canonical = name.empty() ? nullptr : texts_.allocate(name.size());
  if (canonical != nullptr) {
    writeCanonicalName(name, canonical);
  }
  addNamed({canonical, name.size()}, value);
}

void FieldList::addNamed(std::string_view canonicalName, std::string_view value) {
  if (fields_.empty()) {
    fields_.reserve(kFirstCapacity);
  }
  fields_.push_back({canonicalName, texts_.copy(value)});
}

std::string_view FieldList::get(std::string_view name) const {
  const auto found = std::find_if(fields_.begin(), fields_.end(), [&](const Field& field) {
    return equalsIgnoreCase(field.name, name);
  });
  return found != fields_.end() ? found->value : std::string_view();
}

bool FieldList::contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field& field) { return equalsIgnoreCase(field.name, name); });
}

void FieldList::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& field) { return equalsIgnoreCase(field.name, name); });
}

void FieldList::rearrange(std::span<const Field> fields) {
  fields_.assign(fields.begin(), fields.end());
}

}  // namespace waygate
