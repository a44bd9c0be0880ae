#include "http/recovery.hpp"

#include <fmt/format.h>

#include <boost/stacktrace.hpp>
#include <sstream>

namespace waygate::http {
namespace {

constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";

std::string stackTrace() {
  std::ostringstream out;
  out << boost::stacktrace::stacktrace();
  return out.str();
}

}  // namespace

std::string requestDump(const Request& request) {
  std::string out = fmt::format("{} {} HTTP/{}.{}\r\n", request.method, request.target,
                                request.version / 10, request.version % 10);
  if (!request.host.empty()) {
    out += fmt::format("Host: {}\r\n", request.host);
  }
  for (const auto& entry : request.headers) {
    for (const std::string& value : entry.values) {
      out += fmt::format("{}: {}\r\n", entry.name, entry.name == "Authorization" ? "*" : value);
    }
  }
  return out + "\r\n";
}

std::string recoveryReport(const Request& request, std::string_view failure, bool brokenConnection,
                           const std::tm& t, bool verbose) {
  std::string stamp = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.tm_year + 1900,
                                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string out = fmt::format("\n\n{}{} ", kRed, stamp);
  if (brokenConnection) {
    out += fmt::format("{}\n{}{}\n", failure, requestDump(request), kReset);
    return out;
  }
  std::string when = fmt::format("{:04}/{:02}/{:02} - {:02}:{:02}:{:02}", t.tm_year + 1900,
                                 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  out += fmt::format("[Recovery] {} handler failed:\n", when);
  if (verbose) {
    out += requestDump(request) + "\n";
  }
  out += fmt::format("{}\n{}{}\n", failure, stackTrace(), kReset);
  return out;
}

}  // namespace waygate::http
