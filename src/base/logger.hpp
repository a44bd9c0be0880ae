// The process logger: one whole line per message on standard error, in the form
//   2024/03/05 08:09:10 file.cpp:42: message
// where file and line are those of the logging call. Text arguments of a message are written with
// their control characters escaped (escapeControls): a keyword, a channel name or an error text
// that quotes one cannot end the line or send a terminal escape.
#pragma once

#include <fmt/format.h>

#include <ctime>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/quoted_string.hpp"

namespace waygate {

// Where a log call was written. libstdc++ 12's std::source_location needs a builtin that clang 14
// (the compiler of the fuzz build) lacks; there the file and line builtins it has stand in.
#ifdef __cpp_lib_source_location
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return {file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line() const { return lineNumber; }

  const char* file;
  unsigned lineNumber;
};
#endif

// A format string that remembers where it was written.
template <typename... Args>
struct LogFormat {
  template <typename S>
  consteval LogFormat(const S& format,  // NOLINT: implicit, so that call sites read like fmt
                      SourceLocation location = SourceLocation::current())
      : text(format), where(location) {}

  fmt::format_string<Args...> text;
  SourceLocation where;
};

// Builds one log line: local time, base name of the file, line, ": ", message, line feed
// (added only when the message does not end in one).
std::string formatLogLine(const std::tm& localTime, std::string_view file, unsigned line,
                          std::string_view message);

// Writes a finished line whole. Safe from any thread.
void writeLogLine(std::string_view line);

// Sends every later line to `sink` instead of standard error; an empty function restores it.
void setLogSink(std::function<void(std::string_view)> sink);

void logMessage(const SourceLocation& where, std::string_view message);

// A text argument escaped; any other argument as it is.
template <typename T>
decltype(auto) logArgument(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return escapeControls(std::string_view(value));
  } else {
    return value;
  }
}

template <typename... Args>
void logLine(LogFormat<std::type_identity_t<Args>...> format, Args&&... args) {
  // The format was checked against the arguments' own types; an escaped text formats as they do.
  auto render = [&](const auto&... values) {
    return fmt::vformat(fmt::string_view(format.text), fmt::make_format_args(values...));
  };
  logMessage(format.where, render(logArgument(args)...));
}

}  // namespace waygate
