#include "service/pin_workers_variable.hpp"

#include <fmt/format.h>

#include <string_view>

#include "base/quoted_string.hpp"

namespace waygate::service {

Status readPinWorkersVariable(const char* value, Config& config) {
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty() || text == "0" || text == "1") {
    config.pinWorkers = text == "1";
    return success();
  }
  return Error{
      fmt::format("unknown {} value {} (known: 0, 1)", kPinWorkersVariable, quoteString(text))};
}

}  // namespace waygate::service
