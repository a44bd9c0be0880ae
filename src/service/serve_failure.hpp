// Why serve() could not serve: the error category of its errors (Error::code).
#pragma once

#include <system_error>
#include <type_traits>

namespace waygate::service {

enum class ServeFailure : int {
  metricsListen = 1,  // the metrics listener could not listen on its address
};

const std::error_category& serveFailureCategory();

inline std::error_code make_error_code(ServeFailure failure) {  // NOLINT: found by ADL
  return {static_cast<int>(failure), serveFailureCategory()};
}

}  // namespace waygate::service

template <>
struct std::is_error_code_enum<waygate::service::ServeFailure> : std::true_type {};
