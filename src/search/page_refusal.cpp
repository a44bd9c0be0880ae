#include "search/page_refusal.hpp"

#include <string>

namespace waygate::search {

namespace {

class PageRefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "preview page"; }

  std::string message(int value) const override {
    switch (static_cast<PageRefusal>(value)) {
      case PageRefusal::notFound:
        return "channel not found or private";
      case PageRefusal::rateLimited:
        return "too many requests";
    }
    return "unknown refusal";
  }
};

}  // namespace

const std::error_category& pageRefusalCategory() {
  static const PageRefusalCategory category;
  return category;
}

}  // namespace waygate::search
