/*
 * Rethrows the held exception so that the catch clauses can sort it by type; `failure` must not be
 * null.
 */
#include "base/exception_text.hpp"

namespace waygate {

std::string exceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace waygate
