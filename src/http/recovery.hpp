// What a handler that fails leaves behind: a report on standard error.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "http/request.hpp"

namespace waygate::http {

// The request's head as received, with the value of "Authorization" replaced by "*" and control
// characters escaped (escapeControls), as in the failure text of the report.
std::string requestDump(const Request& request);

// In red, after two blank lines: the time, the request head (in debug mode), the failure and a
// call trace. A failure that is only a broken client connection gets the short form: the failure
// and the request head.
std::string recoveryReport(const Request& request, std::string_view failure, bool brokenConnection,
                           const std::tm& now, bool verbose);

}  // namespace waygate::http
