/*
 * Builds the failure report as text and leaves the writing to the caller. recoveryReport joins the
 * time, the failure and, depending on the case, the request head and a call trace. Client text
 * goes through escapeControls, so that its control characters cannot break the report's lines or
 * colour.
 */
#include "http/recovery.hpp"

#include <fmt/format.h>

#include <boost/stacktrace.hpp>
#include <sstream>

#include "base/quoted_string.hpp"
#include "base/time_format.hpp"

namespace waygate::http {
namespace {

constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";

// The trace is that of the current call, so it shows where the report is made.
std::string stackTrace() {
  std::ostringstream out;
  out << boost::stacktrace::stacktrace();
  return out.str();
}

}  // namespace

std::string requestDump(const Request& request) {
  std::string out =
      fmt::format("{} {} HTTP/{}.{}\r\n", request.method, escapeControls(request.target),
                  request.version / 10, request.version % 10);
  if (!request.host.empty()) {
    out += fmt::format("Host: {}\r\n", escapeControls(request.host));
  }
  for (const auto& entry : request.headers) {
    for (std::string_view value : entry.values) {
      out += fmt::format("{}: {}\r\n", entry.name,
                         entry.name == "Authorization" ? "*" : escapeControls(value));
    }
  }
  return out + "\r\n";
}

std::string recoveryReport(const Request& request, std::string_view failure, bool brokenConnection,
                           const std::tm& t, bool verbose) {
  std::string out = fmt::format("\n\n{}{} ", kRed, logTimestamp(t));
  // The short form includes the request head whatever `verbose` says, and returns before a trace
  // is taken.
  if (brokenConnection) {
    out += fmt::format("{}\n{}{}\n", escapeControls(failure), requestDump(request), kReset);
    return out;
  }
  out += fmt::format("[Recovery] {} handler failed:\n", accessLogTimestamp(t));
  if (verbose) {
    out += requestDump(request) + "\n";
  }
  out += fmt::format("{}\n{}{}\n", escapeControls(failure), stackTrace(), kReset);
  return out;
}

}  // namespace waygate::http
