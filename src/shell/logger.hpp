// The process logger: one whole line per message on standard error, in the form
//   2024/03/05 08:09:10 file.cpp:42: message
// where file and line are those of the logging call.
#pragma once

#include <fmt/format.h>

#include <ctime>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace waygate {

// A format string that remembers where it was written.
template <typename... Args>
struct LogFormat {
  template <typename S>
  consteval LogFormat(const S& format,  // NOLINT: implicit, so that call sites read like fmt
                      std::source_location location = std::source_location::current())
      : text(format), where(location) {}

  fmt::format_string<Args...> text;
  std::source_location where;
};

// Builds one log line: local time, base name of the file, line, ": ", message, line feed
// (added only when the message does not end in one).
std::string formatLogLine(const std::tm& localTime, std::string_view file, unsigned line,
                          std::string_view message);

// Writes a finished line whole. Safe from any thread.
void writeLogLine(std::string_view line);

// Sends every later line to `sink` instead of standard error; an empty function restores it.
void setLogSink(std::function<void(std::string_view)> sink);

void logMessage(const std::source_location& where, std::string_view message);

template <typename... Args>
void logLine(LogFormat<std::type_identity_t<Args>...> format, Args&&... args) {
  logMessage(format.where, fmt::format(format.text, std::forward<Args>(args)...));
}

}  // namespace waygate
