/*
 * Maps refusals to texts through one error category, built on first use; error codes compare
 * categories by address, so every code must refer to this single object.
 */
#include "search/page_refusal.hpp"

#include "base/enum_error_category.hpp"

namespace waygate::search {

namespace {

const char* describe(PageRefusal refusal) {
  switch (refusal) {
    case PageRefusal::notFound:
      return "channel not found or private";
    case PageRefusal::rateLimited:
      return "too many requests";
  }
  return "unknown refusal";
}

}  // namespace

const std::error_category& pageRefusalCategory() {
  static const EnumErrorCategory<PageRefusal> category("preview page", describe);
  return category;
}

}  // namespace waygate::search
