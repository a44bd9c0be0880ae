/*
 * Supplies the error category that gives serve failures their name and message text.
 */
#include "service/serve_failure.hpp"

#include "base/enum_error_category.hpp"

namespace waygate::service {

namespace {

const char* describe(ServeFailure failure) {
  return failure == ServeFailure::metricsListen ? "the metrics listener could not listen"
                                                : "unknown serve failure";
}

}  // namespace

const std::error_category& serveFailureCategory() {
  // Error categories compare by address, so every caller must get this one object.
  static const EnumErrorCategory<ServeFailure> category("serve", describe);
  return category;
}

}  // namespace waygate::service
