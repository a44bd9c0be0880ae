#include "http/serve_failure.hpp"

#include <string>

namespace waygate::http {

namespace {

class ServeFailureCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "serve"; }

  std::string message(int value) const override {
    return static_cast<ServeFailure>(value) == ServeFailure::metricsListen
               ? "the metrics listener could not listen"
               : "unknown serve failure";
  }
};

}  // namespace

const std::error_category& serveFailureCategory() {
  static const ServeFailureCategory category;
  return category;
}

}  // namespace waygate::http
