// What an exception says, for a log line or an error text.
#pragma once

#include <exception>
#include <string>

namespace waygate {

// what() of a std::exception; "unknown exception" for anything else thrown.
std::string exceptionText(const std::exception_ptr& failure);

}  // namespace waygate
