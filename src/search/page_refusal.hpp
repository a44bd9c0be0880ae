// The preview host's refusals of a channel's page: the error category of a page fetch's errors
// (Error::code) that the search counts apart from other failures.
#pragma once

#include <system_error>
#include <type_traits>

namespace waygate::search {

enum class PageRefusal : int {
  notFound = 1,  // the page says the channel does not exist or is private
  rateLimited,   // Too Many Requests: the status 429 or a page that says it
};

const std::error_category& pageRefusalCategory();

inline std::error_code make_error_code(PageRefusal refusal) {  // NOLINT: found by ADL
  return {static_cast<int>(refusal), pageRefusalCategory()};
}

}  // namespace waygate::search

template <>
struct std::is_error_code_enum<waygate::search::PageRefusal> : std::true_type {};
